// UHF module packets over reader command 0xF7, and the EPC Gen 2 commands.
//
// Everything the module sends back is bounded before use: a length field is
// believed only as far as the bytes actually received, and what would not
// fit the caller's buffer fails with -2 instead of being copied.
#include "unt6CHID.h"

#include <cstring>

#include "ulvane.h"
#include "untFunction.h"

namespace {

const int kModuleWindow = 3;     // reply window of a module exchange (HID link ignores it)
const int kFrameReplyMin = 7;    // length, address, command, status, check
const int kSelectBitPointer = 32;   // the EPC starts after CRC-16 and PC
const unsigned char kSelectTarget = 0x01;
const unsigned char kSelectModeParam = 0x02;
const int kInventoryOverhead = 5;   // RSSI, PC (2), CRC-16 (2)
const int kLockActionBits = 2;      // a Gen 2 lock action is 0 to 3
const int kLockAreas = 5;           // kill and access passwords, EPC, TID, user

// The EPC bank: CRC-16, the PC, then the EPC. The PC's top five bits (of
// its first byte) count the EPC's words.
const int kPcWord = 1;
const int kEpcWord = 2;
const int kPcLengthShift = 3;
const unsigned char kPcLowBits = 0x07;

// How a module exchange ended.
enum class Reply {
    kUnsent,   // the command never went out
    kNone,     // it went out and no answer to it came back: it may have been carried out
    kError,    // the module answered with an error
    kAnswer,   // the module answered the command
};

// A module answer to the very command that was sent.
struct Answer {
    unsigned char P[MODULE_ANSWER_BUF];
    int PL = 0;
    Reply reply = Reply::kUnsent;
};

enum ErrorRule { kErrorCodeNegated, kAnyErrorIsMinusOne };

// The module transaction: 1 with the answer when the module answered Cmd;
// otherwise 0 or the negative code of the failure.
int ModuleTransact(int ReaderID, unsigned char Cmd, const unsigned char *Params, int Len,
                   Answer &a, ErrorRule rule = kErrorCodeNegated)
{
    if (Len < 0 || Len > MODULE_PARAM_MAX)
        return -1;
    unsigned char packet[MODULE_REQUEST_BUF];
    int n = CombineCMD(Cmd, (unsigned char)Len, Params, packet);

    unsigned char answer[MODULE_ANSWER_BUF];
    int alen = 0;
    a.reply = Reply::kNone;
    int rt = FROMHID_Read(ReaderID, n, packet, &alen, answer, kModuleWindow);
    if (rt <= 0)
        return rt;

    unsigned char cmd = 0, sta = 0;
    int pl = DivideCMD(alen, answer, cmd, sta, a.P);
    if (pl < 0)
        return -2;
    if (cmd == MODULE_ERROR) {
        a.reply = Reply::kError;
        if (rule == kAnyErrorIsMinusOne || sta == 0)
            return -1;
        return -(int)sta;
    }
    if (cmd != Cmd)
        return -2;
    a.PL = pl;
    a.reply = Reply::kAnswer;
    return 1;
}

int PutPassword(unsigned char *p, unsigned int Password)
{
    p[0] = (unsigned char)(Password >> 24);
    p[1] = (unsigned char)(Password >> 16);
    p[2] = (unsigned char)(Password >> 8);
    p[3] = (unsigned char)Password;
    return 4;
}

// Selects the tag by its EPC. Anything short of a confirmed selection stops
// the caller's command, so a write, kill or lock never reaches whichever
// tag happens to answer. Every EPC is whole words (the PC counts words): an
// odd length names no tag, and would reach any tag whose EPC begins with it.
int Selection(int ReaderID, int EPCLen, const unsigned char *EPC)
{
    if (!WholeWords(EPCLen))
        return -1;
    if (G2_HID_Select(ReaderID, EPCLen, EPC) <= 0)
        return -1;
    if (G2_HID_DoSelect(ReaderID) <= 0)
        return -1;
    return 1;
}

// UL (P[0]) counts the PC and EPC that follow it; they must lie inside the
// parameters received, and the EPC can be no longer than a PC can say.
bool ValidUL(const Answer &a)
{
    if (a.PL < 1)
        return false;
    int ul = a.P[0];
    return ul >= 2 && ul + 1 <= a.PL && ul - 2 <= G2_EPC_MAX;
}

// The tag head [UL][PC][EPC] of an access answer, and the data after it.
struct Head {
    const unsigned char *pc;
    const unsigned char *epc;
    int epcLen;
    const unsigned char *data;
    int dataLen;
};

bool SplitHead(const Answer &a, Head &h)
{
    if (!ValidUL(a))
        return false;
    const int ul = a.P[0];
    h = {a.P + 1, a.P + 3, ul - 2, a.P + ul + 1, a.PL - ul - 1};
    return true;
}

bool HeadNames(const Head &h, int EPCLen, const unsigned char *EPC)
{
    return h.epcLen == EPCLen && (EPCLen == 0 || std::memcmp(h.epc, EPC, EPCLen) == 0);
}

// The selection matches every tag whose EPC memory holds the named bytes
// from the EPC's start, and whichever of them answers first takes the
// command. Only an answer whose tag head carries exactly the named EPC
// confirms the named tag; any other answer is a failure, whatever the tag
// did with the command.
int NamedTagAnswered(const Answer &a, int EPCLen, const unsigned char *EPC)
{
    Head h;
    if (!SplitHead(a, h))
        return -2;
    return HeadNames(h, EPCLen, EPC) ? 1 : ULVANE_OTHER_TAG;
}

int PutRead(unsigned char *p, unsigned int Password, unsigned char MemType, int word, int words)
{
    int i = PutPassword(p, Password);
    p[i++] = MemType;
    p[i++] = 0x00;
    p[i++] = (unsigned char)word;
    p[i++] = 0x00;
    p[i++] = (unsigned char)words;
    return i;
}

// A serialised TID holds six words or more (class and model, XTID header,
// 48-bit serial), which is what tells one tag from another of the same
// model; shorter ones are common and name only the model.
const int kTidSerialWords = 6;

// Reads the TID of the tag the selection in force reaches. The TID bank
// needs no password.
int ReadTid(int ReaderID, int words, Answer &a)
{
    unsigned char p[9];
    int n = PutRead(p, 0, G2_BANK_TID, 0, words);
    return ModuleTransact(ReaderID, G2_CMD_READ, p, n, a);
}

// The named tag as its TID read showed it, once confirmed.
struct NamedTag {
    bool known = false;   // its PC and whole TID were read
    unsigned char pc[2] = {0, 0};
    unsigned char tid[2 * kTidSerialWords] = {};
    int tidLen = 0;
};

// One module command to the tag the selection in force reaches, confirmed
// by its answer.
int CommandToNamed(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char Cmd,
                   const unsigned char *Params, int Len, Answer &a)
{
    int rt = ModuleTransact(ReaderID, Cmd, Params, Len, a);
    if (rt <= 0)
        return rt;
    return NamedTagAnswered(a, EPCLen, EPC);
}

// Selection, then one module command to the named tag, confirmed by its answer.
int SelectedCommand(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char Cmd,
                    const unsigned char *Params, int Len, Answer &a)
{
    a.reply = Reply::kUnsent;
    if (Selection(ReaderID, EPCLen, EPC) <= 0)
        return -1;
    return CommandToNamed(ReaderID, EPCLen, EPC, Cmd, Params, Len, a);
}

// Reads the PC (EPC bank, word 1) of the tag the selection in force
// reaches: every tag has it, and reads it without a password, so only the
// answer's tag head decides. 1 when that head names the named tag,
// ULVANE_OTHER_TAG when it names another, else the read's failure.
int ConfirmNamed(int ReaderID, int EPCLen, const unsigned char *EPC)
{
    unsigned char p[9];
    int n = PutRead(p, 0, G2_BANK_EPC, kPcWord, 1);
    Answer r;
    return CommandToNamed(ReaderID, EPCLen, EPC, G2_CMD_READ, p, n, r);
}

// Takes the confirmed tag's PC and serialised TID into `named`, for judging
// a renaming write later. A TID that cannot be read whole leaves the tag
// unjudged and the command free to go; an answer from another tag stops it.
int TakeTid(int ReaderID, int EPCLen, const unsigned char *EPC, NamedTag &named)
{
    Answer r;
    Head h;
    if (ReadTid(ReaderID, kTidSerialWords, r) <= 0 || !SplitHead(r, h))
        return 1;
    if (!HeadNames(h, EPCLen, EPC))
        return ULVANE_OTHER_TAG;
    if (h.dataLen == (int)sizeof named.tid) {
        named.known = true;
        std::memcpy(named.pc, h.pc, 2);
        std::memcpy(named.tid, h.data, h.dataLen);
        named.tidLen = h.dataLen;
    }
    return 1;
}

// A command that changes a tag (writes, erases, locks, kills, protects) goes
// out only after a read through its selection has named the tag: the
// answer to the command itself would show another tag only once that tag
// was changed. A read that names no tag, or fails in any way, tells nothing,
// so nothing is sent and its failure is the result. `named`, when given,
// receives the named tag's PC and serialised TID. An empty mask matches
// every tag: refused.
int ChangingCommand(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char Cmd,
                    const unsigned char *Params, int Len, Answer &a, NamedTag *named = nullptr)
{
    a.reply = Reply::kUnsent;
    if (EPCLen == 0 || !EPC)
        return -1;
    if (Selection(ReaderID, EPCLen, EPC) <= 0)
        return -1;
    int rt = ConfirmNamed(ReaderID, EPCLen, EPC);
    if (rt > 0 && named)
        rt = TakeTid(ReaderID, EPCLen, EPC, *named);
    if (rt <= 0)
        return rt;
    return CommandToNamed(ReaderID, EPCLen, EPC, Cmd, Params, Len, a);
}

// One read, the answer in `a`: 1, or the failure.
int ReadOnce(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
             unsigned char StartPos, unsigned char ReadLen, unsigned int Password, Answer &a)
{
    if (!WholeWords(StartPos) || !WholeWords(ReadLen))
        return -1;
    unsigned char p[9];
    int n = PutRead(p, Password, MemType, StartPos / 2, ReadLen / 2);
    return SelectedCommand(ReaderID, EPCLen, EPC, G2_CMD_READ, p, n, a);
}

// A write as each of its tries sends it.
struct WriteCall {
    int EPCLen;
    const unsigned char *EPC;
    unsigned char MemType;
    unsigned char StartPos;
    unsigned int Password;
    int G2DataLen;
    const unsigned char *G2Data;

    int FirstWord() const { return StartPos / 2; }
    int EndWord() const { return FirstWord() + G2DataLen / 2; }
    // Whether it writes any of words [from, to) of `bank`.
    bool Reaches(unsigned char bank, int from, int to) const
    {
        return MemType == bank && EndWord() > from && FirstWord() < to;
    }
    // Word k of its bank as it writes it, or nullptr where it writes none.
    const unsigned char *Written(int k) const
    {
        return k >= FirstWord() && k < EndWord() ? G2Data + 2 * (k - FirstWord()) : nullptr;
    }
};

// Whether the write reaches the named tag's PC or EPC words, which name it.
bool RenamesTag(const WriteCall &w)
{
    return w.Reaches(G2_BANK_EPC, kPcWord, kEpcWord + w.EPCLen / 2);
}

int WriteOnce(int ReaderID, const WriteCall &w, Answer &a, NamedTag &named)
{
    // Tags take whole words: a last odd byte would be dropped unsaid. A write
    // of nothing would answer success with the tag untouched.
    if (!WholeWords(w.StartPos) || !WholeWords(w.G2DataLen) ||
        !WriteCountFits(w.G2DataLen, G2_WRITE_MAX))
        return -1;
    int n = w.G2DataLen / 2;
    unsigned char p[9 + G2_WRITE_MAX];
    int i = PutRead(p, w.Password, w.MemType, w.FirstWord(), n);
    std::memcpy(p + i, w.G2Data, 2 * n);
    i += 2 * n;
    return ChangingCommand(ReaderID, w.EPCLen, w.EPC, G2_CMD_WRITE, p, i, a,
                           RenamesTag(w) ? &named : nullptr);
}

// One inventory answer whose EPC (PL - 5 bytes from P[3]) fits an EPC buffer:
// 1, or the failure.
int InventoryOne(int ReaderID, Answer &a)
{
    int rt = ModuleTransact(ReaderID, G2_CMD_INVENTORY, nullptr, 0, a);
    if (rt <= 0)
        return rt;
    if (!SpanFits(0, a.PL - kInventoryOverhead, G2_EPC_MAX))
        return -2;
    return 1;
}

// The tag an EPC write picked by its inventory: its PC and old EPC.
struct G2Pick {
    bool picked = false;
    int epcLen = 0;
    unsigned char pc[2] = {0, 0};
    unsigned char epc[G2_EPC_MAX] = {};
};

// The first tag an inventory finds, for an EPC write.
int PickByInventory(int ReaderID, G2Pick &pick)
{
    Answer a;
    int rt = InventoryOne(ReaderID, a);
    if (rt <= 0)
        return rt;
    pick.epcLen = a.PL - kInventoryOverhead;
    pick.pc[0] = a.P[1];
    pick.pc[1] = a.P[2];
    std::memcpy(pick.epc, a.P + 3, pick.epcLen);
    pick.picked = true;
    return 1;
}

// The PC and EPC a renaming write leaves on the named tag, once it landed.
struct Renamed {
    unsigned char pc[2];
    unsigned char epc[G2_EPC_MAX];
    int len;
};

// The named EPC with the written words laid over it, as long as the PC,
// written or as the named tag had it, says. False when the write's words do
// not make up that EPC exactly: a PC that counts words neither the write
// nor the named EPC gives, or written words past the EPC's end.
bool RenamedBy(const WriteCall &w, const NamedTag &named, Renamed &r)
{
    const int namedWords = w.EPCLen / 2;
    auto word = [&](int k) {   // word k of the EPC bank after the write, or nullptr
        if (const unsigned char *written = w.Written(k))
            return written;
        if (k == kPcWord)
            return static_cast<const unsigned char *>(named.pc);
        if (k - kEpcWord < namedWords)
            return w.EPC + 2 * (k - kEpcWord);
        return static_cast<const unsigned char *>(nullptr);
    };
    std::memcpy(r.pc, word(kPcWord), 2);
    const int words = r.pc[0] >> kPcLengthShift;
    if (w.EndWord() > kEpcWord + words)
        return false;
    for (int k = 0; k < words; k++) {
        const unsigned char *from = word(kEpcWord + k);
        if (!from)
            return false;
        std::memcpy(r.epc + 2 * k, from, 2);
    }
    r.len = 2 * words;
    return true;
}

bool Shows(const Head &h, const unsigned char *pc, int EPCLen, const unsigned char *EPC)
{
    return HeadNames(h, EPCLen, EPC) && std::memcmp(h.pc, pc, 2) == 0;
}

// What became of a renaming write whose answer did not tell: the tag that
// answers by the EPC the write would have given is known by its TID, never
// by an EPC, which another tag may carry. 1: the named tag shows the write.
// ULVANE_OTHER_TAG: another tag answers. `again`: the named tag shows
// without it, so the write may go again by the named EPC. Anything else
// tells nothing (the module's errors mean nothing here): `untold`, and
// nothing is written again.
int Judge(int ReaderID, const WriteCall &w, const NamedTag &named, int untold, bool &again)
{
    again = false;
    Renamed r;
    if (!named.known || !RenamedBy(w, named, r) || r.len == 0)
        return untold;
    if (Selection(ReaderID, r.len, r.epc) <= 0)
        return untold;
    Answer a;
    Head h;
    if (ReadTid(ReaderID, kTidSerialWords, a) <= 0 || !SplitHead(a, h) || h.dataLen != named.tidLen)
        return untold;
    if (std::memcmp(h.data, named.tid, named.tidLen) != 0)
        return ULVANE_OTHER_TAG;
    if (Shows(h, r.pc, r.len, r.epc))
        return 1;
    again = Shows(h, named.pc, w.EPCLen, w.EPC);
    return untold;
}

// The access password: words 2 and 3 of the reserved bank.
const int kAccessWord = 2;
const int kAccessWords = 2;

// Whether the write reaches the access password, which its own second try
// would give the tag again.
bool SetsAccessPassword(const WriteCall &w)
{
    return w.Reaches(G2_BANK_RESERVED, kAccessWord, kAccessWord + kAccessWords);
}

// Reads the access password with `Password` through the selection in
// force: whether the named tag answered with exactly `expect`.
bool ShowsAccessPassword(int ReaderID, const WriteCall &w, unsigned int Password,
                         const unsigned char *expect)
{
    unsigned char p[9];
    int n = PutRead(p, Password, G2_BANK_RESERVED, kAccessWord, kAccessWords);
    Answer a;
    Head h;
    return CommandToNamed(ReaderID, w.EPCLen, w.EPC, G2_CMD_READ, p, n, a) > 0 &&
           SplitHead(a, h) && h.dataLen == 2 * kAccessWords &&
           std::memcmp(h.data, expect, 2 * kAccessWords) == 0;
}

// What became of a write into the access password whose answer did not
// tell. A tag lets a read through only with the access password in force,
// and the read shows what the words hold. The new password read back with
// itself: 1. The old one (the call's password) read back with itself:
// `again`, the write never landed. Anything else tells nothing: `untold`.
int JudgePassword(int ReaderID, const WriteCall &w, int untold, bool &again)
{
    again = false;
    unsigned char was[4], now[4];
    PutPassword(was, w.Password);
    for (int k = kAccessWord; k < kAccessWord + kAccessWords; k++) {
        const unsigned char *written = w.Written(k);
        std::memcpy(now + 2 * (k - kAccessWord), written ? written : was + 2 * (k - kAccessWord), 2);
    }
    const unsigned int newPassword = (unsigned int)now[0] << 24 | (unsigned int)now[1] << 16 |
                                     (unsigned int)now[2] << 8 | now[3];
    if (Selection(ReaderID, w.EPCLen, w.EPC) <= 0)
        return untold;
    if (ShowsAccessPassword(ReaderID, w, newPassword, now))
        return 1;
    again = ShowsAccessPassword(ReaderID, w, w.Password, was);
    return untold;
}

// The tries of one write, each addressed by the named EPC. A try whose
// answer did not tell whether it landed (none came, or it named no tag) is
// judged before anything more is written: a write that leaves the tag's
// name and access password alone simply goes again, confirmed first like
// every try; a renaming write is judged by the named tag's TID, and a write
// into the access password by reading it back. An error answer tells no
// more than a lost one whether the tag took the write, so it too is judged
// where a second try could do harm.
class WriteTries {
public:
    int Next(int ReaderID, const WriteCall &w)
    {
        if (Untold(w)) {
            bool again = false;
            int rt = Judged(ReaderID, w, again);
            if (!again)
                return rt;
        }
        result_ = WriteOnce(ReaderID, w, last_, named_);
        return result_;
    }

    // The call's result `rt`: a last try that did not tell is judged, and
    // nothing is written again.
    int Settle(int ReaderID, const WriteCall &w, int rt)
    {
        bool again = false;
        return Untold(w) ? Judged(ReaderID, w, again) : rt;
    }

private:
    static bool IsJudged(const WriteCall &w) { return RenamesTag(w) || SetsAccessPassword(w); }
    bool Untold(const WriteCall &w) const
    {
        return last_.reply == Reply::kNone ||
               (last_.reply == Reply::kError && IsJudged(w)) ||
               (last_.reply == Reply::kAnswer && result_ <= 0 && result_ != ULVANE_OTHER_TAG);
    }
    int Judged(int ReaderID, const WriteCall &w, bool &again)
    {
        last_.reply = Reply::kUnsent;
        if (RenamesTag(w))
            result_ = Judge(ReaderID, w, named_, result_, again);
        else if (SetsAccessPassword(w))
            result_ = JudgePassword(ReaderID, w, result_, again);
        else
            again = true;
        return result_;
    }

    int result_ = -1;
    Answer last_;
    NamedTag named_;
};

// An EPC write: the tag an inventory picked, and the write of its new PC and
// EPC. `call` points into the struct itself.
struct EpcWrite {
    G2Pick pick;
    unsigned char words[2 + G2_EPC_MAX];
    WriteCall call;
};

// One try of an EPC write. The tag is found by an inventory once; every try
// addresses it by the EPC it had then.
int EpcWriteTry(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                EpcWrite &e, WriteTries &tries)
{
    if (!WholeWords(EPCLen) || !EPC || !WriteCountFits(EPCLen, G2_EPC_MAX))
        return -1;
    if (!e.pick.picked) {
        int rt = PickByInventory(ReaderID, e.pick);
        if (rt <= 0)
            return rt;
        // The EPC length in words goes into the PC's top five bits; the rest
        // of the PC stays as the tag had it.
        e.words[0] = (unsigned char)(((EPCLen / 2) << kPcLengthShift) | (e.pick.pc[0] & kPcLowBits));
        e.words[1] = e.pick.pc[1];
        std::memcpy(e.words + 2, EPC, EPCLen);
        e.call = {e.pick.epcLen, e.pick.epc, G2_BANK_EPC, 2 * kPcWord, Password, EPCLen + 2, e.words};
    }
    return tries.Next(ReaderID, e.call);
}

// An EPC write with `tryCount` tries at most.
int EpcWriteTries(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                  int tryCount)
{
    EpcWrite e;
    WriteTries tries;
    int rt = G2_WithRetry([&] { return EpcWriteTry(ReaderID, EPCLen, EPC, Password, e, tries); },
                          tryCount);
    return e.pick.picked ? tries.Settle(ReaderID, e.call, rt) : rt;
}

// A write with `tryCount` tries at most.
int WriteTriesUpTo(int ReaderID, const WriteCall &w, int tryCount)
{
    WriteTries tries;
    int rt = G2_WithRetry([&] { return tries.Next(ReaderID, w); }, tryCount);
    return tries.Settle(ReaderID, w, rt);
}

}  // namespace

// ---- module packet ----

int CombineCMD(unsigned char CMD, unsigned char DataLen, const unsigned char *Data,
               unsigned char *DataPackage)
{
    int i = 0;
    DataPackage[i++] = MODULE_HEADER;
    DataPackage[i++] = MODULE_TYPE_COMMAND;
    DataPackage[i++] = CMD;
    DataPackage[i++] = 0x00;
    DataPackage[i++] = DataLen;
    unsigned int sum = CMD + DataLen;
    for (int k = 0; k < DataLen; k++) {
        DataPackage[i++] = Data[k];
        sum += Data[k];
    }
    DataPackage[i++] = (unsigned char)sum;
    DataPackage[i++] = MODULE_END;
    return i;
}

int DivideCMD(int DataLen, const unsigned char *Data, unsigned char &CMD, unsigned char &Sta,
              unsigned char *DataPackage)
{
    // Checksum and end mark are not checked, so modules that garble them are
    // still understood; but the length field is believed only when the
    // parameters and those two bytes after them all arrived.
    if (DataLen < MODULE_OVERHEAD || Data[0] != MODULE_HEADER)
        return -1;
    int pl = Data[3] * 256 + Data[4];
    if (pl + MODULE_OVERHEAD > DataLen)
        return -1;
    CMD = Data[2];
    std::memcpy(DataPackage, Data + 5, pl);
    Sta = CMD == MODULE_ERROR ? Data[4 + pl] : 0;
    return pl;
}

int FROMHID_Read(int ReaderID, int paramlen, const unsigned char *param, int *len,
                 unsigned char *data, int DelayTime100ms)
{
    if (paramlen < 0 || paramlen > REQUEST_BUF_SIZE)
        return -1;
    unsigned char frameData[REQUEST_BUF_SIZE];
    std::memcpy(frameData, param, paramlen);
    if (CombineByte_Send(UHF_CMD_MODULE, ReaderID, paramlen, frameData) <= 0)
        return -1;
    *len = 0;

    unsigned char in[REPLY_BUF_SIZE];
    int n = ReadData_(ReaderID, in, DelayTime100ms, SLEEP_TIME_DEFAULT);
    if (n < kFrameReplyMin || n > FRAME_MAX)
        return -1;
    int rid = 0;
    unsigned char cmd = 0, status = 0;
    unsigned char reply[REPLY_BUF_SIZE];
    int m = DecodeByte_Receive(&rid, &cmd, &status, n, in, reply);
    if (m < 0)
        return -1;
    if (status != 0)
        return status >= 0x80 ? (int)(signed char)status : -1;
    if (cmd != UHF_CMD_MODULE)
        return 0;
    std::memcpy(data + *len, reply, m);
    *len += m;
    return 1;
}

// ---- EPC Gen 2 commands ----

int G2_HID_Inventory(int ReaderID, bool GetEPC, int AddrTID, int LenTID, int *TagsNum,
                     int *DataLen, unsigned char *Data)
{
    (void)GetEPC; (void)AddrTID; (void)LenTID;   // one tag's EPC, always
    Data[0] = 0;
    Answer a;
    int rt = InventoryOne(ReaderID, a);
    if (rt <= 0)
        return rt;
    int n = a.PL - kInventoryOverhead;
    *TagsNum = 1;
    *DataLen = n;
    Data[0] = (unsigned char)n;
    std::memcpy(Data + 1, a.P + 3, n);
    return a.PL;
}

int G2_HID_Select(int ReaderID, int EPCLen, const unsigned char *EPC)
{
    if (!SpanFits(0, EPCLen, G2_SELECT_EPC_MAX))
        return -1;
    unsigned char p[7 + G2_SELECT_EPC_MAX];
    int i = 0;
    p[i++] = kSelectTarget;
    p[i++] = (unsigned char)(kSelectBitPointer >> 24);
    p[i++] = (unsigned char)(kSelectBitPointer >> 16);
    p[i++] = (unsigned char)(kSelectBitPointer >> 8);
    p[i++] = (unsigned char)kSelectBitPointer;
    p[i++] = (unsigned char)(EPCLen * 8);
    p[i++] = 0x00;
    if (EPCLen > 0)
        std::memcpy(p + i, EPC, EPCLen);
    i += EPCLen;
    Answer a;
    return ModuleTransact(ReaderID, G2_CMD_SELECT, p, i, a);
}

int G2_HID_DoSelect(int ReaderID)
{
    Answer a;
    return ModuleTransact(ReaderID, G2_CMD_SELECT_MODE, &kSelectModeParam, 1, a);
}

int G2_HID_Read(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                unsigned char StartPos, unsigned char ReadLen, unsigned int Password,
                int *G2DataLen, unsigned char *G2Data)
{
    Answer a;
    int rt = ReadOnce(ReaderID, EPCLen, EPC, MemType, StartPos, ReadLen, Password, a);
    if (rt <= 0)
        return rt;
    int ul = a.P[0];
    int n = a.PL - ul - 1;
    // The caller sized G2Data for the words it asked for.
    if (n > ReadLen)
        return -2;
    *G2DataLen = n;
    if (n > 0)
        std::memcpy(G2Data, a.P + ul + 1, n);
    return a.PL;
}

int G2_HID_Write(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                 unsigned char StartPos, unsigned int Password, int G2DataLen,
                 const unsigned char *G2Data)
{
    return WriteTriesUpTo(ReaderID, {EPCLen, EPC, MemType, StartPos, Password, G2DataLen, G2Data}, 1);
}

int G2_HID_WriteEPC(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password)
{
    return EpcWriteTries(ReaderID, EPCLen, EPC, Password, 1);
}

int G2_WriteWithRetry(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                      unsigned char StartPos, unsigned int Password, int G2DataLen,
                      const unsigned char *G2Data)
{
    return WriteTriesUpTo(ReaderID, {EPCLen, EPC, MemType, StartPos, Password, G2DataLen, G2Data},
                          G2_TAG_TRIES);
}

int G2_WriteEPCWithRetry(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password)
{
    return EpcWriteTries(ReaderID, EPCLen, EPC, Password, G2_TAG_TRIES);
}

int G2_HID_KillTag(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password)
{
    unsigned char p[4];
    PutPassword(p, Password);
    Answer a;
    // A kill answer without a tag head cannot tell which tag died: it fails
    // like any other answer that does not name the tag.
    return ChangingCommand(ReaderID, EPCLen, EPC, G2_CMD_KILL, p, sizeof p, a);
}

uint32_t G2_LockPayload(unsigned char Protect, unsigned char ProtectMode)
{
    LockStruct ls;
    ls.Value = 0;
    unsigned int action = ProtectMode;   // 0 to 3, as G2_HID_SetProtected checked
    switch (Protect) {   // 0 to 4, as G2_HID_SetProtected checked
    case 0: ls.Bits.MaskKill = 3; ls.Bits.ActionKill = action; break;
    case 1: ls.Bits.MaskAccess = 3; ls.Bits.ActionAccess = action; break;
    case 2: ls.Bits.MaskEPC = 3; ls.Bits.ActionEPC = action; break;
    case 3: ls.Bits.MaskTID = 3; ls.Bits.ActionTID = action; break;
    case 4: ls.Bits.MaskUser = 3; ls.Bits.ActionUser = action; break;
    default: break;
    }
    return ls.Value;
}

int G2_HID_SetProtected(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char Protect,
                        unsigned char ProtectMode, unsigned int Password)
{
    // Any other mode would land on another action of the same two bits,
    // some of them permanent. Any other area would send a lock that changes
    // nothing and answer success to a caller who believes an area locked.
    if (!FitsWire(ProtectMode, kLockActionBits) || !SpanFits(Protect, 1, kLockAreas))
        return -1;
    uint32_t v = G2_LockPayload(Protect, ProtectMode);
    unsigned char p[7];
    int i = PutPassword(p, Password);
    p[i++] = (unsigned char)(v >> 16);
    p[i++] = (unsigned char)(v >> 8);
    p[i++] = (unsigned char)v;
    Answer a;
    return ChangingCommand(ReaderID, EPCLen, EPC, G2_CMD_LOCK, p, i, a);
}

int G2_HID_Earse(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned char MemType,
                 unsigned char StartPos, unsigned char Nums, unsigned int Password)
{
    // The write refuses what is no whole word, and an erase of nothing.
    unsigned char zeros[256] = {0};
    return G2_HID_Write(ReaderID, EPCLen, EPC, MemType, StartPos, Password, Nums, zeros);
}

int G2_HID_SetReadProtectedWithEPC(int ReaderID, int EPCLen, const unsigned char *EPC,
                                   unsigned int Password)
{
    unsigned char p[5];
    int i = PutPassword(p, Password);
    p[i++] = 0x00;
    Answer a;
    return ChangingCommand(ReaderID, EPCLen, EPC, G2_CMD_READ_PROTECT, p, i, a);
}

int G2_HID_SetReadProtected(int, unsigned int) { return -1; }
int G2_HID_SetUnlockReadProtected(int, unsigned int) { return -1; }
int G2_HID_TestReadProtected(int, int *) { return -1; }

int G2_HID_SetEASAlert(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                       unsigned char EAS)
{
    unsigned char p[5];
    int i = PutPassword(p, Password);
    p[i++] = EAS;
    Answer a;
    return ChangingCommand(ReaderID, EPCLen, EPC, G2_CMD_SET_EAS, p, i, a);
}

int G2_HID_TestEASAlert(int ReaderID, unsigned char *EAS)
{
    Answer a;
    int rt = ModuleTransact(ReaderID, G2_CMD_TEST_EAS, nullptr, 0, a);
    if (rt <= 0)
        return rt;
    if (a.PL > G2_EAS_MAX)
        return -2;
    if (a.PL > 0)
        std::memcpy(EAS, a.P, a.PL);
    return 1;
}

int G2_HID_LockUser(int ReaderID, int EPCLen, const unsigned char *EPC, unsigned int Password,
                    unsigned char UserAddr)
{
    const unsigned int mask = 0x8000u >> (UserAddr % 16);
    unsigned char p[11];
    int i = PutPassword(p, Password);
    p[i++] = 0x01;            // permalock
    p[i++] = G2_BANK_USER;
    p[i++] = 0x00;            // block pointer, in units of 16 blocks
    p[i++] = UserAddr / 16;
    p[i++] = 0x01;            // block range: one mask word
    p[i++] = (unsigned char)(mask >> 8);
    p[i++] = (unsigned char)mask;
    Answer a;
    return ChangingCommand(ReaderID, EPCLen, EPC, G2_CMD_BLOCK_PERMALOCK, p, i, a);
}

int G2_HID_StartInventory(int ReaderID, int Count)
{
    const unsigned char p[3] = {G2_CMD_INVENTORY, (unsigned char)(Count >> 8), (unsigned char)Count};
    Answer a;
    return ModuleTransact(ReaderID, G2_CMD_START_INVENTORY, p, sizeof p, a);
}

int G2_HID_StopInventory(int ReaderID, int Count)
{
    (void)Count;
    Answer a;
    return ModuleTransact(ReaderID, G2_CMD_STOP_INVENTORY, nullptr, 0, a);
}

int G2_HID_SetPower(int ReaderID, int PowerValue)
{
    const unsigned char p[2] = {(unsigned char)(PowerValue >> 8), (unsigned char)PowerValue};
    Answer a;
    return ModuleTransact(ReaderID, G2_CMD_SET_POWER, p, sizeof p, a);
}

int G2_HID_GetPower(int ReaderID)
{
    Answer a;
    int rt = ModuleTransact(ReaderID, G2_CMD_GET_POWER, nullptr, 0, a);
    if (rt <= 0)
        return rt;
    if (a.PL < 2)
        return -2;
    return a.P[0] * 256 + a.P[1];
}

int G2_HID_GetFirmware(int ReaderID, int *LenFirmware, char *Firmware)
{
    (void)Firmware;   // the module's text is not handed on
    const unsigned char p = 0x01;
    Answer a;
    int rt = ModuleTransact(ReaderID, G2_CMD_FIRMWARE, &p, 1, a, kAnyErrorIsMinusOne);
    if (rt <= 0)
        return rt;
    *LenFirmware = 0;
    return a.PL;
}
