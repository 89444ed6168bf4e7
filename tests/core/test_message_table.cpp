// The message table: the built-in texts as the screens and records rely on them, and the loader's
// handling of the data file format.
#include "core/messagetable.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows the station adds to the delivered table: 960 the failed statistics export; 1100, 1101 a
// database held by another program at start; 1102 operation records that wait; 1120, 1121 no
// automatic area; 1141 a settings commit not saved; 1150 to 1153 refused network edits (card
// address, host name, Wi-Fi entry, server port); 1180 the alarm output silenced from the ROI panel,
// 1181 no template from a camera without picture; 1250 to 1259 the parameter groups, update,
// factory reset and export refused or failed.
const QSet<int> kAddedRows{960, 1100, 1101, 1102, 1120, 1121, 1141, 1150, 1151, 1152, 1153, 1180, 1181,
                           1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1259};

bool IsFilledId(int id)
{
    return (id >= 0 && id <= 595) || (id >= 1000 && id <= 1010 && id != 1008) || kAddedRows.contains(id);
}

QSet<QString> Placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("%[1-6]"));
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

std::vector<QString> Snapshot()
{
    std::vector<QString> cells;
    cells.reserve(MESSAGE_ROWS * 3);
    for (const auto& row : gaLanStr)
        for (const QString& cell : row)
            cells.push_back(cell);
    return cells;
}

// Every test starts from the built-in table and leaves it in place for the next one.
class MessageTable : public ::testing::Test {
protected:
    void SetUp() override { FillMessageTable(); }
    void TearDown() override { FillMessageTable(); }
};

} // namespace

TEST_F(MessageTable, ExactlyTheListedRowsAreFilledInAllThreeLanguages)
{
    int filled = 0;
    for (int id = 0; id < MESSAGE_ROWS; ++id) {
        for (int lang : {LANG_ZH_CN, LANG_EN, LANG_ZH_TW}) {
            EXPECT_EQ(gaLanStr[id][lang].isEmpty(), !IsFilledId(id)) << "id " << id << " lang " << lang;
        }
        filled += !gaLanStr[id][LANG_EN].isEmpty();
    }
    EXPECT_EQ(filled, 606 + kAddedRows.size());
}

TEST_F(MessageTable, PlaceholdersAreTheSameInEveryColumn)
{
    for (int id = 0; id < MESSAGE_ROWS; ++id) {
        const QSet<QString> en = Placeholders(gaLanStr[id][LANG_EN]);
        const QSet<QString> cn = Placeholders(gaLanStr[id][LANG_ZH_CN]);
        const QSet<QString> tw = Placeholders(gaLanStr[id][LANG_ZH_TW]);
        EXPECT_EQ(cn, tw) << "id " << id;
        // The two skip questions are worded apart from their English button text; only the
        // Chinese of 574 names the number of detections.
        if (id != 574 && id != 578) {
            EXPECT_EQ(cn, en) << "id " << id << ": " << gaLanStr[id][LANG_ZH_CN].toStdString();
        }
    }
    EXPECT_TRUE(Placeholders(gaLanStr[574][LANG_EN]).isEmpty());
    EXPECT_TRUE(Placeholders(gaLanStr[574][LANG_ZH_CN]).contains(QStringLiteral("%1")));
    // The caller's substitution gives the count in Chinese.
    EXPECT_TRUE(gaLanStr[574][LANG_ZH_CN].arg(3).contains(QLatin1Char('3')));
}

TEST_F(MessageTable, LanguageChoiceNamesEachLanguageInItself)
{
    EXPECT_EQ(gaLanStr[317][LANG_ZH_CN], QStringLiteral("简体中文"));
    EXPECT_EQ(gaLanStr[317][LANG_EN], QStringLiteral("English"));
    EXPECT_EQ(gaLanStr[317][LANG_ZH_TW], QStringLiteral("繁體中文"));
}

TEST_F(MessageTable, StatisticsLabelsShareEnglishButNotChinese)
{
    for (int id : {541, 542, 543})
        EXPECT_EQ(gaLanStr[id][LANG_EN], QStringLiteral("statistics")) << id;
    for (int lang : {LANG_ZH_CN, LANG_ZH_TW}) {
        EXPECT_NE(gaLanStr[541][lang], gaLanStr[542][lang]);
        EXPECT_NE(gaLanStr[541][lang], gaLanStr[543][lang]);
        EXPECT_NE(gaLanStr[542][lang], gaLanStr[543][lang]);
    }
    EXPECT_EQ(gaLanStr[542][LANG_ZH_CN], QStringLiteral("OK总数"));
    EXPECT_EQ(gaLanStr[543][LANG_ZH_CN], QStringLiteral("NG总数"));
}

TEST_F(MessageTable, BuiltInTextsKeepLineBreaksQuotesAndBlanks)
{
    struct Case { int id; int lang; const char* text; };
    const Case cases[] = {
        {1, LANG_EN, "Regional parameter file error, \r\n please restore the Parameter Group \r\n or contact the supplier!"},
        {458, LANG_EN, "calibrate \n touch screen"},
        {68, LANG_EN, "If you want to delete the first \r\ntemplate, please click \"Resample\"!"},
        {151, LANG_EN, "Camera %1 "},
        {204, LANG_EN, "  Break"},
        {46, LANG_ZH_CN, "    %1检测"},
        {60, LANG_ZH_CN, "   最近NG图"},
        {364, LANG_ZH_TW, "Gamma"},
        {469, LANG_ZH_CN, "%1#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gaLanStr[c.id][c.lang], QString::fromUtf8(c.text)) << "id " << c.id;
    for (int lang : {LANG_ZH_CN, LANG_ZH_TW})
        EXPECT_TRUE(gaLanStr[1][lang].contains(QStringLiteral("\r\n"))) << lang;

    // No escape may survive into a text, in any cell.
    static const QRegularExpression escape(QStringLiteral(R"(\\[rnt\\])"));
    for (int id = 0; id < MESSAGE_ROWS; ++id)
        for (int lang : {LANG_ZH_CN, LANG_EN, LANG_ZH_TW})
            EXPECT_FALSE(gaLanStr[id][lang].contains(escape)) << "id " << id << " lang " << lang;
}

TEST_F(MessageTable, LoaderDecodesEscapesAndReplacesTheWholeTable)
{
    const QByteArray tsv =
        "# id\tzh_CN\ten\tzh_TW\r\n"
        "7\ta\\tb\tline\\r\\nbreak\tback\\\\slash\r\n"
        "\n"
        "2047\t\\\\r\t \"q\" \t\\\\\\n\n";
    QString error = QStringLiteral("stale");
    ASSERT_EQ(FillMessageTableFrom(tsv, &error), 2) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(gaLanStr[7][LANG_ZH_CN], QStringLiteral("a\tb"));
    EXPECT_EQ(gaLanStr[7][LANG_EN], QStringLiteral("line\r\nbreak"));
    EXPECT_EQ(gaLanStr[7][LANG_ZH_TW], QStringLiteral("back\\slash"));
    EXPECT_EQ(gaLanStr[2047][LANG_ZH_CN], QStringLiteral("\\r")); // an escaped backslash, then a plain r
    EXPECT_EQ(gaLanStr[2047][LANG_EN], QStringLiteral(" \"q\" "));
    EXPECT_EQ(gaLanStr[2047][LANG_ZH_TW], QStringLiteral("\\\n"));
    // Rows of the previous table that the new text does not list are gone.
    EXPECT_TRUE(gaLanStr[0][LANG_EN].isEmpty());
    EXPECT_TRUE(gaLanStr[317][LANG_ZH_CN].isEmpty());
}

TEST_F(MessageTable, LoaderRejectsMalformedLinesWithoutTouchingTheTable)
{
    struct Case { const char* name; QByteArray line; };
    const Case cases[] = {
        {"missing column", "5\ta\tb"},
        {"extra column", "5\ta\tb\tc\td"},
        {"id 2048", "2048\ta\tb\tc"},
        {"id -1", "-1\ta\tb\tc"},
        {"non-numeric id", "x5\ta\tb\tc"},
        {"empty id", "\ta\tb\tc"},
        {"id with blank", " 5\ta\tb\tc"},
        {"repeated id", "0\ta\tb\tc"},
        {"unknown escape", "5\ta\\qb\tb\tc"},
        {"escape cut off", "5\ta\tb\tc\\"},
        {"not UTF-8", "5\t\xC4\xE3\xBA\xC3\tb\tc"}, // GBK bytes
        {"header not first", "# id\tzh_CN\ten\tzh_TW"},
    };
    const std::vector<QString> before = Snapshot();
    for (const Case& c : cases) {
        // A good line first, so that a loader applying rows one by one is caught.
        const QByteArray tsv = "0\tx\ty\tz\n" + c.line + "\n";
        QString error;
        EXPECT_EQ(FillMessageTableFrom(tsv, &error), -1) << c.name;
        EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(Snapshot() == before) << c.name;
    }
}
