// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogues stored in the program against the texts in the source: every keyed
// text the program shows has its entry in all three languages, and German maps each
// text to itself.

#include <QDirIterator>
#include <QFile>
#include <QTranslator>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

// Joins the contents of every double-quoted literal found in the text, the way adjacent C++
// literals concatenate, and resolves backslash escapes. \n, \r and \t become their control
// characters, and any other escaped character stands for itself, so \" gives a quote. Example:
// "a\tb" "c" yields a, tab, b, c.
std::string unescape(const std::string &literals)
{
    // Matches one literal on one line; group 1 is its content without the quotes, and an escaped
    // quote does not end it.
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::string out;
    for (std::sregex_iterator it(literals.begin(), literals.end(), literal), end; it != end;
         ++it) {
        const std::string s = (*it)[1];
        for (size_t i = 0; i < s.size(); ++i) {
            // A backslash at the very end of the content has nothing to escape and is copied as a
            // plain character.
            if (s[i] == '\\' && i + 1 < s.size()) {
                const char n = s[++i];
                out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
            } else {
                out += s[i];
            }
        }
    }
    return out;
}

// Every key written with its German text, e.g. QResStr("ulangstrings.stabrun",
// "Ausführen"), and the long texts kept in named constants.
std::map<std::string, std::string> sourceTexts()
{
    // Matches a quoted key of two or three dot-separated lowercase parts, then a comma and one or
    // more adjacent literals. For QResStr("ulangstrings.stabrun", "Ausführen"), group 1 is the key
    // and group 2 is the literal run.
    static const std::regex pair(R"re("([a-z][a-z0-9_]*\.[a-z0-9_]+(?:\.[a-z0-9_]+)?)")re"
                                 R"re(\s*,\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+))re");
    // Matches a two-part key followed by a comma, an identifier starting with a capital letter and
    // a closing parenthesis: the text lives in a named constant.
    static const std::regex named(R"re("([a-z][a-z0-9_]*\.[a-z0-9_]+)"\s*,\s*([A-Z]\w*)\s*\))re");
    std::map<std::string, std::string> texts;
    // ZD_SOURCE_DIR is a build-time macro; every .cpp and .h below src is scanned, recursively.
    QDirIterator it(QStringLiteral(ZD_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const std::string code = f.readAll().toStdString();
        // emplace keeps the first text seen for a key, so a later occurrence of the same key in
        // any file never replaces it; keys whose text is empty are not collected.
        for (std::sregex_iterator m(code.begin(), code.end(), pair), end; m != end; ++m)
            if (std::string german = unescape((*m)[2]); !german.empty())
                texts.emplace((*m)[1], german);
        for (std::sregex_iterator m(code.begin(), code.end(), named), end; m != end; ++m) {
            // Looks for the constant's definition only in the same file; a constant defined
            // elsewhere leaves its key out of the map.
            const std::regex constant("const char \\*const " + (*m)[2].str()
                                      + R"re(\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);)re");
            std::smatch c;
            if (std::regex_search(code, c, constant))
                texts.emplace((*m)[1], unescape(c[1]));
        }
    }
    return texts;
}

// Looks up each key in each compiled catalogue, with an empty context, the German text as source
// and the key as disambiguation; Qt returns an empty string when no entry matches.
TEST(Catalogues, EveryTextOfTheProgramIsInEveryLanguage)
{
    const std::map<std::string, std::string> texts = sourceTexts();
    // Makes a scan that finds few or no texts fail instead of passing with nothing checked.
    ASSERT_GT(texts.size(), 200u);
    // at() throws if the key was not collected, so this also proves the pattern and UTF-8 reading
    // work.
    ASSERT_EQ(texts.at("ulangstrings.stabrun"), "Ausführen");
    for (const char *lang : {"de", "en", "zh"}) {
        QTranslator catalogue;
        ASSERT_TRUE(catalogue.load(QStringLiteral(":/i18n/Zandrel.%1.qm").arg(lang))) << lang;
        for (const auto &[key, german] : texts) {
            const QString text = catalogue.translate("", german.c_str(), key.c_str());
            if (std::string(lang) == "de")
                EXPECT_EQ(text.toStdString(), german) << key;
            else
                EXPECT_FALSE(text.isEmpty()) << lang << " lacks " << key;
        }
    }
}

// The texts the window's code quotes, in English and Chinese.
TEST(Catalogues, QuotedTextsAreExact)
{
    struct Case
    {
        const char *Key, *German, *English, *Chinese;
    };
    const Case cases[] = {
        {"ulangstrings.stabrun", "Ausführen", "Run", "运行"},
        {"ulangstrings.stabedit", "Bearbeiten", "Edit", "编辑"},
        {"ulangstrings.stabcons", "Konsole", "Console", "控制台"},
        {"ulangstrings.stabterm", "Terminal", "Terminal", "终端"},
        {"usheetbckgnd.ssbkbearb", "Bearbeiten", "Edit", "编辑"},
        {"ulangstrings.sbuttonvalreset", "Werte löschen", "Clear values", "清除数值"},
        {"ulangstrings.sbuttonclear", "Anzeige Löschen", "Clear Screen", "清除显示"},
        {"ulangstrings.sbuttoninstchart", "Diagramme", "Charts", "曲线仪器"},
        {"uzdtimechart.scurvecolor", "Kurvenfarbe", "Curve color", "曲线颜色"},
        {"ulangstrings.sbuttoninstswitches", "Schaltinstrumente", "Switching instr.", "开关仪器"},
        {"ulangstrings.sbitbtnudp", "UDP-Verbindung", "UDP Connection", "UDP接口"},
    };
    QTranslator de, en, zh;
    ASSERT_TRUE(de.load(QStringLiteral(":/i18n/Zandrel.de.qm")));
    ASSERT_TRUE(en.load(QStringLiteral(":/i18n/Zandrel.en.qm")));
    ASSERT_TRUE(zh.load(QStringLiteral(":/i18n/Zandrel.zh.qm")));
    for (const Case &c : cases) {
        EXPECT_EQ(de.translate("", c.German, c.Key), QString::fromUtf8(c.German)) << c.Key;
        EXPECT_EQ(en.translate("", c.German, c.Key), QString::fromUtf8(c.English)) << c.Key;
        EXPECT_EQ(zh.translate("", c.German, c.Key), QString::fromUtf8(c.Chinese)) << c.Key;
    }
}

// Texts that once said something else than meant (a misspelling, "port" for console,
// "debug" for edit, "sweep away value") are gone from every catalogue.
TEST(Catalogues, NoCatalogueKeepsAWrongText)
{
    // Searched as plain substrings in the .po sources, not in the compiled .qm files, so a hit in
    // an id, a translation or a comment all count.
    const char *const wrong[] = {"Kurvenfabe", "Diagramms", "终瑞", "调试", "扫除"};
    for (const char *lang : {"de", "en", "zh"}) {
        QFile po(QStringLiteral(ZD_SOURCE_DIR "/translations/Zandrel.%1.po").arg(lang));
        ASSERT_TRUE(po.open(QIODevice::ReadOnly)) << lang;
        const QString text = QString::fromUtf8(po.readAll());
        for (const char *w : wrong)
            EXPECT_FALSE(text.contains(QString::fromUtf8(w))) << lang << " still has " << w;
    }
}

} // namespace

