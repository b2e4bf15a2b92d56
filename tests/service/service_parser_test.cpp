// Request parsing, reply formatting and the text conversions, in-process.
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dc.h"
#include "execmdthread.h"
#include "readertask.h"
#include "readerwebsocketsvr.h"

// Readable failure output for reply fields.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Fields of a message and of a reply are separated by this character alone; the CR LF case below
// shows that no other separator is taken.
const QChar kSplit(0xFFFA);

QString join(const QStringList &fields) { return fields.join(kSplit); }

// The 15 header fields with the given FunctionID and defaults elsewhere.
QStringList header(int functionId)
{
    // The positions are ReaderID, UID, RequestActive, KeyMode, KeyString, KeyStringMode, Repeat,
    // BeepOnSuccess, BeepOnFail, HaltAfterSuccess, DesDir, DesMode, DesKey, DesKeyMode,
    // FunctionID, as the member-mapping test below proves. Index 7 is therefore BeepOnSuccess set
    // to 1.
    return {"1", "0", "1", "0", "FFFFFFFFFFFF", "0", "0", "1", "0", "0",
            "0", "0", "",  "0", QString::number(functionId)};
}

// Lower-case hex of the bytes, so that byte results compare as short readable text.
QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// When accepted is false, ParseMessage must return false, and functionId and params go unchecked.
struct ParseCase {
    const char *what;
    QString message;
    bool accepted;
    int functionId;      // when accepted
    QStringList params;  // when accepted
};

class ParserTable : public ::testing::TestWithParam<ParseCase> {};

// The name only admits the message through a case-insensitive table lookup. FunctionID always
// comes from header field 14 (0-based), and every field after the fifteenth becomes a parameter.
TEST_P(ParserTable, AdmitsByNameRunsByFieldFourteen)
{
    const ParseCase &c = GetParam();
    readerwebsocketsvr server;
    ReaderTask task;
    // An arbitrary connection identity; the parsed task must carry it unchanged.
    const ClientId client(0x1000);
    ASSERT_EQ(server.ParseMessage(c.message, client, task), c.accepted) << c.what;
    if (!c.accepted)
        return;
    EXPECT_EQ(task.FunctionID, c.functionId) << c.what;
    EXPECT_EQ(task.Params, c.params) << c.what;
    EXPECT_EQ(task.client, client);
}

// Replacing every split with CR LF leaves one long field, so the header has too few fields and the
// message is refused.
const QString kCrlf = QStringLiteral("\r\n");

INSTANTIATE_TEST_SUITE_P(
    Messages, ParserTable,
    ::testing::Values(
        ParseCase{"lower-case name, trailing split: one empty parameter",
                  "ver:" + join(header(14)) + kSplit, true, 14, {""}},
        ParseCase{"upper-case name", "VER:" + join(header(14)) + kSplit, true, 14, {""}},
        ParseCase{"mixed-case name", "Ver:" + join(header(14)) + kSplit, true, 14, {""}},
        ParseCase{"field 14 decides the command, not the name",
                  "VER:" + join(header(13)) + kSplit, true, 13, {""}},
        ParseCase{"NDEF_AddRecord running ntag_sign", "NDEF_AddRecord:" + join(header(50)),
                  true, 50, {}},
        ParseCase{"exactly 15 fields: no parameters", "beep:" + join(header(13)), true, 13, {}},
        ParseCase{"parameters in order", "beep:" + join(header(13) + QStringList{"10", "10", "3"}),
                  true, 13, {"10", "10", "3"}},
        ParseCase{"':' inside a parameter stays in it",
                  "samcos:" + join(header(21) + QStringList{"0", "00:84"}), true, 21, {"0", "00:84"}},
        ParseCase{"empty parameters are kept",
                  "led:" + join(header(16) + QStringList{"", "", ""}), true, 16, {"", "", ""}},
        ParseCase{"FunctionID without a command is still admitted",
                  "tick:" + join(header(99)), true, 99, {}},
        ParseCase{"negative FunctionID", "tick:" + join(header(-1)), true, -1, {}},
        ParseCase{"FunctionID that is no number reads 0", "ver:" + join(header(14)).replace("14", "x"),
                  true, 0, {}},
        ParseCase{"unknown name", "version:" + join(header(14)), false, 0, {}},
        ParseCase{"no ':' at all", "ver" + join(header(14)), false, 0, {}},
        ParseCase{"empty name", ":" + join(header(14)), false, 0, {}},
        ParseCase{"name with blanks is not in the table", " ver:" + join(header(14)), false, 0, {}},
        ParseCase{"14 fields: header cut short", "ver:" + join(header(14).mid(0, 14)), false, 0, {}},
        ParseCase{"fields split only at U+FFFA, not at CR LF",
                  "ver:" + join(header(14)).replace(kSplit, kCrlf), false, 0, {}},
        ParseCase{"empty message", "", false, 0, {}}));

// Each field gets a distinct value, so a member read from the wrong position shows. "k:y" proves
// that only the first ':' separates the name, and the sixteenth field "p0" becomes the sole
// parameter.
TEST(Parser, MapsEveryHeaderFieldToItsMember)
{
    const QStringList fields = {"7", "8", "9", "10", "k:y", "11", "1", "2", "3", "4",
                                "5", "6", "des key", "12", "21", "p0"};
    readerwebsocketsvr server;
    ReaderTask t;
    ASSERT_TRUE(server.ParseMessage("SamCos:" + join(fields), nullptr, t));
    EXPECT_EQ(t.ReaderID, 7);
    EXPECT_EQ(t.UID, 8);
    EXPECT_EQ(t.RequestActive, 9);
    EXPECT_EQ(t.KeyMode, 10);
    EXPECT_EQ(t.KeyString, "k:y");
    EXPECT_EQ(t.KeyStringMode, 11);
    EXPECT_EQ(t.Repeat, 1);
    EXPECT_EQ(t.BeepOnSuccess, 2);
    EXPECT_EQ(t.BeepOnFail, 3);
    EXPECT_EQ(t.HaltAfterSuccess, 4);
    EXPECT_EQ(t.DesDir, 5);
    EXPECT_EQ(t.DesMode, 6);
    EXPECT_EQ(t.DesKey, "des key");
    EXPECT_EQ(t.DesKeyMode, 12);
    EXPECT_EQ(t.FunctionID, 21);
    EXPECT_EQ(t.Params, QStringList{"p0"});
}

// Only plain decimal that fits an int is taken. Hex prefixes, trailing letters and values one past
// either int limit (2147483648, -2147483649) all read as 0, and the message is still accepted.
TEST(Parser, IntegerFieldsReadAsDecimalOrZero)
{
    struct Row { const char *text; int value; };
    const Row rows[] = {{"", 0}, {"12", 12}, {"-5", -5}, {"x", 0}, {"0x10", 0},
                        {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483649", 0},
                        {"12a", 0}};
    for (const Row &r : rows) {
        QStringList fields = header(14);
        // Index 1 is UID.
        fields[1] = r.text;   // UID
        readerwebsocketsvr server;
        ReaderTask t;
        ASSERT_TRUE(server.ParseMessage("ver:" + join(fields), nullptr, t)) << r.text;
        EXPECT_EQ(t.UID, r.value) << r.text;
    }
}

// Index 4 is KeyString; DesKey at index 12 is already empty in header().
TEST(Parser, EmptyTextFieldsStayEmpty)
{
    QStringList fields = header(5);
    fields[4] = "";
    readerwebsocketsvr server;
    ReaderTask t;
    ASSERT_TRUE(server.ParseMessage("m1readblock:" + join(fields), nullptr, t));
    EXPECT_TRUE(t.KeyString.isEmpty());
    EXPECT_TRUE(t.DesKey.isEmpty());
}

// There are 77 names, and a name's position in the table is its FunctionID. GetFunIndex ignores
// case ("G2_LockUser" gives 33) and returns -1 for an unknown name. removeDuplicates returning 0
// proves each name appears once.
TEST(CommandTable, SeventySevenNamesPositionIsFunctionId)
{
    const QStringList &names = readerwebsocketsvr::CommandTable();
    ASSERT_EQ(names.size(), 77);
    readerwebsocketsvr server;
    struct Row { const char *name; int id; };
    const Row rows[] = {{"requesttypeacardno", 0}, {"m1readblock", 5}, {"beep", 13}, {"ver", 14},
                        {"tick", 15}, {"led", 16}, {"samreset", 20}, {"samcos", 21}, {"des", 22},
                        {"g2_earse", 29}, {"sinopeccard_getrecord", 36},
                        {"iso15693getinformation", 44}, {"ndef_read", 54},
                        {"vetra_rquestcardno", 55}, {"vetra_changekey", 66},
                        {"getteminatecode", 67}, {"iso15693writemultiblock", 72},
                        {"uhfinventory", 73}, {"carduidformat", 76}};
    for (const Row &r : rows)
        EXPECT_EQ(server.GetFunIndex(r.name), r.id) << r.name;
    EXPECT_EQ(server.GetFunIndex("G2_LockUser"), 33);
    EXPECT_EQ(server.GetFunIndex("version"), -1);
    QStringList unique = names;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

// FormatReply joins the seven TaskResult members in order with no trailing split, so an empty text
// field leaves two splits side by side.
TEST(Reply, SevenFieldsJoinedBySplitCharacter)
{
    TaskResult tr{14, 1, 0, 1, "", "2.3.0.1", 0};
    EXPECT_EQ(execmdthread::FormatReply(tr),
              QString("14") + kSplit + "1" + kSplit + "0" + kSplit + "1" + kSplit + kSplit +
                  "2.3.0.1" + kSplit + "0");
    // The literal is split after \xfa because C++ would otherwise read \xfab as one escape.
    // Negative numbers and the non-ASCII byte survive a split back into seven fields.
    TaskResult bad{21, -101, -7, 258, "a\xfa" "b", "", -36864};
    EXPECT_EQ(execmdthread::FormatReply(bad).split(kSplit),
              (QStringList{"21", "-101", "-7", "258", "a\xfa" "b", "", "-36864"}));
}

// Equality looks only at the connection and the FunctionID; UID and Params differ here and are
// ignored. Changing either of the two compared members breaks equality.
TEST(ReaderTaskValue, EqualWhenOneConnectionSentTheSameFunctionId)
{
    ReaderTask a, b;
    a.FunctionID = b.FunctionID = 5;
    a.client = b.client = ClientId(0x10);
    a.Params = QStringList{"4", "0"};
    b.UID = 9;
    EXPECT_TRUE(a == b);
    b.client = ClientId(0x20);
    EXPECT_FALSE(a == b);
    b.client = a.client;
    b.FunctionID = 6;
    EXPECT_FALSE(a == b);
}

// Changing a copy's list and string leaves the original untouched.
TEST(ReaderTaskValue, CopiesDoNotShareChanges)
{
    ReaderTask a;
    a.Params = QStringList{"x"};
    a.KeyString = "k";
    ReaderTask b = a;
    b.Params[0] = "y";
    b.KeyString += "2";
    EXPECT_EQ(a.Params.at(0), "x");
    EXPECT_EQ(a.KeyString, "k");
}

// Each byte becomes two lower-case digits, and a zero length or an empty array gives empty text.
TEST(HexText, BytesToLowerCaseDigits)
{
    const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(DC::HexToStr(bytes, 4), "007f80ff");
    EXPECT_EQ(DC::HexToStr(QByteArray(reinterpret_cast<const char *>(bytes), 4)), "007f80ff");
    EXPECT_EQ(DC::HexToStr(bytes, 0), "");
    EXPECT_EQ(DC::HexToStr(QByteArray()), "");
}

// The pointer form takes its length as an unsigned char, so 300 & 0xFF = 44 bytes give 88
// characters. The QByteArray form converts all 300 bytes to 600 characters.
TEST(HexText, EightBitLengthWrapsByteArrayFormDoesNot)
{
    QByteArray data(300, '\x5a');
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    EXPECT_EQ(DC::HexToStr(p, static_cast<unsigned char>(300 & 0xFF)).size(), 88);
    EXPECT_EQ(DC::HexToStr(data).size(), 600);
}

// Non-hex characters are skipped and digits are paired from the end, so an odd leading digit gains
// a 0. For example, "abc" pairs as "bc" then "a", giving 0a bc. The returned array and the
// buffer-filling form with its byte count must agree on every row.
TEST(HexText, ReadFromTheEndSkippingNonDigits)
{
    struct Row { const char *text; const char *bytes; };
    const Row rows[] = {{"0A1b", "0a1b"}, {"abc", "0abc"}, {"12 34", "1234"}, {"zz", ""},
                        {"", ""},         {"F", "0f"},     {"1:2-3", "0123"},
                        {"0084000008", "0084000008"}};
    for (const Row &r : rows) {
        EXPECT_EQ(hex(DC::StrToHex(QString(r.text))), r.bytes) << r.text;
        unsigned char buf[16] = {};
        const int n = DC::StrToHex(QString(r.text), buf);
        EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(buf), n)), r.bytes) << r.text;
    }
}

// ToAnsiString decodes these four bytes to the two characters named, and FromAnsiString restores
// the same bytes. The pointer form does not stop at a zero byte; it keeps it as U+0000, so three
// bytes give three characters.
TEST(GbkText, RoundTripAndEmbeddedZero)
{
    const QByteArray gbk("\xC4\xE3\xBA\xC3", 4);
    const QString text = DC::ToAnsiString(gbk);
    EXPECT_EQ(text, QString::fromUtf16(u"\u4F60\u597D"));
    EXPECT_EQ(DC::FromAnsiString(text), gbk);
    const unsigned char withZero[] = {'a', 0x00, 'b'};
    const QString z = DC::ToAnsiString(withZero, 3);
    ASSERT_EQ(z.size(), 3);
    EXPECT_EQ(z.at(1).unicode(), 0);
}

// ToUInt32 reads little-endian from the given offset: bytes 1,2,3,4 give 0x04030201 = 67305985.
TEST(Bytes, CopyClearReverseAndLittleEndianRead)
{
    unsigned char b[] = {1, 2, 3, 4};
    EXPECT_EQ(BitConverter::ToUInt32(b, 0), 67305985u);
    const unsigned char hi[] = {9, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BitConverter::ToUInt32(hi, 1), 0xFFFFFFFFu);

    // Reverse takes a start and a count; a count of 0 changes nothing.
    Array::Reverse(b, 0, 0);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(b), 4)), "01020304");
    Array::Reverse(b, 0, 4);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(b), 4)), "04030201");

    // Copying into a QByteArray grows it to fit and zero-fills the gap. Position 1 becomes 00
    // before bb cc land at 2 and 3.
    QByteArray grown("\x01", 1);
    const unsigned char src[] = {0xAA, 0xBB, 0xCC};
    Array::Copy(src, 1, grown, 2, 2);   // positions 2 and 3 lie past the end
    EXPECT_EQ(hex(grown), "0100bbcc");
    Array::Copy(src, 0, grown, 0, 0);
    EXPECT_EQ(hex(grown), "0100bbcc");

    unsigned char dst[6] = {};
    Array::Copy(QByteArray("\x11\x22\x33", 3), 1, dst, 3, 2);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(dst), 6)), "000000223300");
    // Clear sets the first 2 bytes to 0x7E and leaves the rest.
    Array::Clear(dst, 0x7E, 2);
    EXPECT_EQ(hex(QByteArray(reinterpret_cast<char *>(dst), 6)), "7e7e00223300");
}

// TryParse reports success even for text that is no number, storing 0 in that case.
TEST(TryParse, TextThatIsNoNumberIsZeroAndStillTrue)
{
    int v = -1;
    EXPECT_TRUE(execmdthread::TryParse("12", v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(execmdthread::TryParse("x", v));
    EXPECT_EQ(v, 0);
}

// The connection cap under a descriptor limit; in a child process, since a
// lowered hard limit cannot be raised again. -1 when the child failed, -2
// when it left the soft limit below the hard one.
int capUnder(rlim_t soft, rlim_t hard, int requested)
{
    // The pipe carries the child's int result back to the parent.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    // The child lowers its limits, computes the cap, then checks that the soft limit was raised
    // all the way to the hard one. _exit skips the test program's exit handlers in the child.
    if (child == 0) {
        rlimit limit{soft, hard};
        int cap = -1;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            cap = readerwebsocketsvr::RaiseDescriptorLimit(requested);
            if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur != hard)
                cap = -2;
        }
        _exit(write(pipeFds[1], &cap, sizeof cap) == sizeof cap ? 0 : 1);
    }
    close(pipeFds[1]);
    int cap = -1;
    // If fork failed, no one writes and the write end is already closed, so the read sees end of
    // file and the result stays -1.
    if (read(pipeFds[0], &cap, sizeof cap) != sizeof cap)
        cap = -1;
    close(pipeFds[0]);
    int status = 0;
    // The child is reaped only when fork succeeded.
    if (child > 0)
        waitpid(child, &status, 0);
    return cap;
}

// The soft limit is first raised to the hard limit. The cap is then hard minus
// kReservedDescriptors, lowered to a nonzero requested value or to kMaxConnections, and never
// below 1. For example, a hard limit of reserve+200 with requested 400 still gives 200, while
// requested 16 gives 16.
TEST(ConnectionCap, FitsUnderTheRaisedDescriptorLimit)
{
    struct Case {
        const char *what;
        rlim_t soft, hard;
        int requested, cap;
    };
    constexpr int kReserve = readerwebsocketsvr::kReservedDescriptors;
    const Case cases[] = {
        {"a low soft limit is raised first", 64, kReserve + 200, 0, 200},
        {"the hard limit leaves the reserve free", kReserve + 100, kReserve + 100, 0, 100},
        {"a lower cap asked for is taken", 64, kReserve + 200, 16, 16},
        {"a higher cap asked for is not", 64, kReserve + 200, 400, 200},
        {"a limit below the reserve still takes one", 32, 64, 0, 1},
        {"a high limit: the fixed cap", 64, kReserve + readerwebsocketsvr::kMaxConnections + 1, 0,
         readerwebsocketsvr::kMaxConnections},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capUnder(c.soft, c.hard, c.requested), c.cap) << c.what;
}

}  // namespace
