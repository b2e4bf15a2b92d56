// Keeps docs/web-commands.md in step with the service and the client
// scripts: every command of the service's table, every script method, every
// command without an executor entry and every field of a reply object must
// appear there, by name.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include "execmdthread.h"
#include "readerwebsocketsvr.h"

namespace {

struct ScriptMethod {
    QString name;
    QString params;      // as the script declares them
    int functionId = -1; // -1: no request of its own (TryConnect, onResult, ...)
};

QString readText(const char *path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QList<ScriptMethod> scriptMethods(const QString &script)
{
    QList<ScriptMethod> methods;
    static const QRegularExpression method(
        QStringLiteral(R"(reader\.(\w+) = function \(([^)]*)\) \{(?: return)? (?:call|queueRequest)\("[^"]*", (\d+))"));
    static const QRegularExpression plain(QStringLiteral(R"(reader\.(\w+) = function \(([^)]*)\))"));
    auto it = plain.globalMatch(script);
    while (it.hasNext()) {
        const auto m = it.next();
        ScriptMethod sm{m.captured(1), m.captured(2), -1};
        const auto full = method.match(script, m.capturedStart());
        if (full.hasMatch() && full.capturedStart() == m.capturedStart())
            sm.functionId = full.captured(3).toInt();
        methods.append(sm);
    }
    return methods;
}

// FunctionIDs of the command table that the executor runs nothing for.
QSet<int> tableGaps()
{
    QSet<int> gaps;
    for (int id = 0; id < readerwebsocketsvr::CommandTable().size(); ++id) {
        if (!execmdthread::HasCommand(id))
            gaps.insert(id);
    }
    return gaps;
}

bool hasLine(const QString &doc, const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(doc).hasMatch();
}

// What the reference lacks, by name: commands of the service's table (with
// the right FunctionID, and "no command" exactly where the executor has
// none), script methods (their parameters and FunctionID in the heading),
// and the methods that never answer in that list.
QStringList missingFrom(const QString &doc, const QList<ScriptMethod> &methods, const QSet<int> &gaps)
{
    QStringList missing;
    const QStringList &table = readerwebsocketsvr::CommandTable();
    for (int id = 0; id < table.size(); ++id) {
        const QString row = QStringLiteral(R"(^\| %1 \| `%2` \|)").arg(id).arg(QRegularExpression::escape(table[id]));
        const QString noCommand = row + QStringLiteral(".*no command");
        if (!hasLine(doc, row) || hasLine(doc, noCommand) != gaps.contains(id))
            missing.append(table[id]);
    }
    for (const ScriptMethod &m : methods) {
        QString heading = QStringLiteral(R"(^### `%1\(%2\)`)")
                              .arg(QRegularExpression::escape(m.name), QRegularExpression::escape(m.params));
        if (m.functionId >= 0)
            heading += QStringLiteral(R"(: FunctionID %1$)").arg(m.functionId);
        bool ok = hasLine(doc, heading);
        if (ok && m.functionId >= 0 && gaps.contains(m.functionId))
            ok = doc.contains(QStringLiteral("`%1` (%2)").arg(m.name).arg(m.functionId));
        if (!ok && !missing.contains(m.name))
            missing.append(m.name);
    }
    return missing;
}

// The fields the scripts give the result objects they hand to pages: those
// of the object literals typed "Result", and those the callback script's
// event dispatch adds to the object.
QSet<QString> scriptReplyFields(const QString &script)
{
    QSet<QString> fields;
    static const QRegularExpression literal(QStringLiteral(R"(\{\s*type: "Result",[^}]*\})"));
    static const QRegularExpression key(QStringLiteral(R"((\w+):)"));
    static const QRegularExpression added(QStringLiteral(R"(\bevent\.(\w+) = )"));
    for (auto it = literal.globalMatch(script); it.hasNext();) {
        for (auto k = key.globalMatch(it.next().captured(0)); k.hasNext();)
            fields.insert(k.next().captured(1));
    }
    for (auto it = added.globalMatch(script); it.hasNext();)
        fields.insert(it.next().captured(1));
    return fields;
}

// The fields named in the first column of the reference's reply field table.
QSet<QString> documentedReplyFields(const QString &doc)
{
    QSet<QString> fields;
    const int from = doc.indexOf(QStringLiteral("\n## Reply fields\n"));
    if (from < 0)
        return fields;
    const int to = doc.indexOf(QStringLiteral("\n## "), from + 1);
    const QString section = doc.mid(from, to < 0 ? -1 : to - from);
    static const QRegularExpression row(QStringLiteral(R"(^\| `(\w+)` \|)"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(section); it.hasNext();)
        fields.insert(it.next().captured(1));
    return fields;
}

// Reply fields the scripts set and the reference does not list, then those
// it lists that no script sets, each sorted.
QString replyFieldGaps(const QString &doc, const QSet<QString> &scriptFields)
{
    const QSet<QString> documented = documentedReplyFields(doc);
    QStringList undocumented = (scriptFields - documented).values();
    QStringList unknown = (documented - scriptFields).values();
    undocumented.sort();
    unknown.sort();
    return QStringLiteral("undocumented: %1; not in the scripts: %2")
        .arg(undocumented.join(QLatin1Char(' ')), unknown.join(QLatin1Char(' ')));
}

const char kNoReplyFieldGap[] = "undocumented: ; not in the scripts: ";

class WebCommandsReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_ = readText(REFERENCE_DOC);
        ASSERT_FALSE(doc_.isEmpty()) << REFERENCE_DOC;
        const QString callback = readText(CALLBACK_SCRIPT);
        const QString promise = readText(PROMISE_SCRIPT);
        ASSERT_FALSE(callback.isEmpty());
        ASSERT_FALSE(promise.isEmpty());
        methods_ = scriptMethods(callback) + scriptMethods(promise);
        replyFields_ = scriptReplyFields(callback) + scriptReplyFields(promise);
        // Both scripts build reply objects; without them nothing is checked.
        ASSERT_TRUE(scriptReplyFields(callback).contains(QStringLiteral("strData")));
        ASSERT_TRUE(scriptReplyFields(promise).contains(QStringLiteral("strData")));
        // A script without methods would make every check below pass.
        ASSERT_GT(scriptMethods(callback).size(), 70);
        ASSERT_GT(scriptMethods(promise).size(), 70);
        gaps_ = tableGaps();
    }

    QString doc_;
    QList<ScriptMethod> methods_;
    QSet<QString> replyFields_;
    QSet<int> gaps_;
};

TEST_F(WebCommandsReference, NamesEveryCommandAndEveryScriptMethod)
{
    EXPECT_EQ(missingFrom(doc_, methods_, gaps_).join(QLatin1Char(' ')).toStdString(), "");
}

TEST_F(WebCommandsReference, BothScriptsDeclareTheSameCommandMethods)
{
    // One heading serves both scripts, so their methods must agree.
    QSet<QString> seen;
    for (const ScriptMethod &a : methods_) {
        for (const ScriptMethod &b : methods_) {
            if (a.name == b.name && (a.params != b.params || a.functionId != b.functionId))
                seen.insert(a.name);
        }
    }
    EXPECT_TRUE(seen.isEmpty()) << seen.values().join(QLatin1Char(' ')).toStdString();
}

// The check itself: a reference that lost one command's row and heading, or
// marks a command wrongly, is reported by that command's name.
TEST_F(WebCommandsReference, ALostEntryIsReportedByName)
{
    struct Case {
        const char *what;
        QString from, to;
        QStringList expected;
    } cases[] = {
        {"table row removed", QStringLiteral("| 5 | `m1readblock` | `M1ReadBlock` | yes |\n"), QString(),
         {QStringLiteral("m1readblock")}},
        {"heading removed", QStringLiteral("### `M1ReadBlock(blockIndex, FormatID)`: FunctionID 5\n"), QString(),
         {QStringLiteral("M1ReadBlock")}},
        {"wrong FunctionID", QStringLiteral("### `Ver()`: FunctionID 14\n"),
         QStringLiteral("### `Ver()`: FunctionID 41\n"), {QStringLiteral("Ver")}},
        {"command marked as none", QStringLiteral("| 14 | `ver` | `Ver` | yes |"),
         QStringLiteral("| 14 | `ver` | `Ver` | no command |"), {QStringLiteral("ver")}},
        {"silent method not listed", QStringLiteral("`RequestCardNo` (4), "), QString(),
         {QStringLiteral("RequestCardNo")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc_.contains(c.from)) << c.from.toStdString();
        QString changed = doc_;
        changed.replace(c.from, c.to);
        EXPECT_EQ(missingFrom(changed, methods_, gaps_).join(QLatin1Char(' ')).toStdString(),
                  c.expected.join(QLatin1Char(' ')).toStdString());
    }
}

TEST_F(WebCommandsReference, ListsExactlyTheReplyFieldsTheScriptsSet)
{
    EXPECT_EQ(replyFieldGaps(doc_, replyFields_).toStdString(), kNoReplyFieldGap);
}

// The check itself: a field row lost from the table, or one that no script
// sets, is reported by name.
TEST_F(WebCommandsReference, AReplyFieldGapIsReportedByName)
{
    const struct {
        const char *what;
        QString from, to;
        const char *expected;
    } cases[] = {
        {"target row removed", QStringLiteral("\n| `target` |"), QStringLiteral("\n| target |"),
         "undocumented: target; not in the scripts: "},
        {"a field no script sets", QStringLiteral("\n| `ValData` |"), QStringLiteral("\n| `IntData` |"),
         "undocumented: ValData; not in the scripts: IntData"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc_.contains(c.from)) << c.from.toStdString();
        QString changed = doc_;
        changed.replace(c.from, c.to);
        EXPECT_EQ(replyFieldGaps(changed, replyFields_).toStdString(), c.expected);
    }
}

} // namespace
