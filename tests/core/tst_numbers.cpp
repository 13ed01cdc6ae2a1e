/*
 * Checks three text-to-integer conversions against tables of texts: TryStrToInt reports a refusal
 * as an empty optional, StrToInt throws an EFailure, and ProfileTextToInt falls back to a value
 * given by the caller. QtTest calls each slot ending in _data first, then runs the slot of the
 * same name without that ending once per row, fetching the columns by name. The first table holds
 * the full grammar of signs, blanks, "$" and range limits. The later ones deal with what the other
 * two add, namely the failure message, the "0x" prefix and the fallback.
 */
#include "core/failure.h"
#include "core/numbers.h"

#include <QTest>

#include <optional>

// Lets QtTest keep the optional in a table column and QFETCH take it out again. It must stand
// outside any namespace; the alias below names the same type and needs no declaration of its own.
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

namespace {

using TMaybe = std::optional<std::int32_t>;
// The digits 2147483648 do not fit a 32-bit int by themselves, so the smallest value is reached
// from -2147483647 with each step in range.
constexpr std::int32_t Min = -2147483647 - 1;
constexpr std::int32_t Max = 2147483647;

} // namespace

class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    void tryStrToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TMaybe>("expected");

        QTest::newRow("digit") << "7" << TMaybe(7);
        QTest::newRow("zero") << "0" << TMaybe(0);
        QTest::newRow("leading zeros") << "007" << TMaybe(7);
        QTest::newRow("plus") << "+12" << TMaybe(12);
        QTest::newRow("minus") << "-12" << TMaybe(-12);
        QTest::newRow("minus zero") << "-0" << TMaybe(0);
        QTest::newRow("double zero") << "00" << TMaybe(0);
        QTest::newRow("largest") << "2147483647" << TMaybe(Max);
        QTest::newRow("largest with plus") << "+2147483647" << TMaybe(Max);
        // Eight zeros and ten digits: the value decides, not the length of the text.
        QTest::newRow("largest after zeros") << "000000002147483647" << TMaybe(Max);
        QTest::newRow("one above largest") << "2147483648" << TMaybe();
        QTest::newRow("smallest") << "-2147483648" << TMaybe(Min);
        QTest::newRow("one below smallest") << "-2147483649" << TMaybe();
        QTest::newRow("far above") << "99999999999999999999999" << TMaybe();
        QTest::newRow("far below") << "-99999999999999999999999" << TMaybe();
        // This is 2^32 + 1, so a sum kept in 32 bits would wrap to 1 and look valid.
        QTest::newRow("wraps to small in 32 bits") << "4294967297" << TMaybe();

        QTest::newRow("hex") << "$1F" << TMaybe(31);
        QTest::newRow("hex lower case") << "$ff" << TMaybe(255);
        QTest::newRow("hex mixed case") << "$aBc" << TMaybe(0xABC);
        QTest::newRow("hex zero") << "$0" << TMaybe(0);
        QTest::newRow("hex largest positive") << "$7FFFFFFF" << TMaybe(Max);
        // Hex digits give the 32-bit pattern, so the upper half turns negative, while the same
        // magnitude in decimal, 2147483648, is refused.
        QTest::newRow("hex sign bit") << "$80000000" << TMaybe(Min);
        QTest::newRow("hex all ones") << "$FFFFFFFF" << TMaybe(-1);
        QTest::newRow("hex nine digits") << "$100000000" << TMaybe();
        QTest::newRow("hex nine ones") << "$FFFFFFFFF" << TMaybe();
        // The limit is eight digits after the leading zeros; a ninth one that counts, as in the
        // two rows before, is refused.
        QTest::newRow("hex eight after zeros") << "$0000FFFFFFFF" << TMaybe(-1);
        QTest::newRow("hex one after many zeros") << "$00000000000000000001" << TMaybe(1);
        QTest::newRow("hex dollar only") << "$" << TMaybe();
        QTest::newRow("hex bad digit") << "$1G" << TMaybe();
        QTest::newRow("minus before dollar") << "-$5" << TMaybe();
        QTest::newRow("plus before dollar") << "+$5" << TMaybe();
        QTest::newRow("sign after dollar") << "$-5" << TMaybe();
        QTest::newRow("blank after dollar") << "$ 5" << TMaybe();
        QTest::newRow("0x is no hex here") << "0x1F" << TMaybe();
        QTest::newRow("h suffix") << "1Fh" << TMaybe();

        // Ordinary blanks are skipped in front of the sign or dollar and nowhere else; tabs and
        // no-break spaces are not skipped even there.
        QTest::newRow("leading blanks") << "   42" << TMaybe(42);
        QTest::newRow("leading blanks before sign") << "  -42" << TMaybe(-42);
        QTest::newRow("leading blanks before dollar") << "  $2A" << TMaybe(42);
        QTest::newRow("blank after sign") << "- 42" << TMaybe();
        QTest::newRow("trailing blank") << "42 " << TMaybe();
        QTest::newRow("leading tab") << "\t42" << TMaybe();
        QTest::newRow("leading no-break space") << QStringLiteral("\u00A042") << TMaybe();
        QTest::newRow("trailing text") << "42abc" << TMaybe();
        QTest::newRow("inner blank") << "4 2" << TMaybe();
        QTest::newRow("decimal point") << "4.0" << TMaybe();
        QTest::newRow("thousands") << "1,000" << TMaybe();
        QTest::newRow("empty") << "" << TMaybe();
        QTest::newRow("blanks only") << "   " << TMaybe();
        QTest::newRow("sign only") << "-" << TMaybe();
        QTest::newRow("two signs") << "--5" << TMaybe();
        QTest::newRow("letters") << "ERROR" << TMaybe();
        // QChar::isDigit accepts this character and the next, but the conversion takes ASCII
        // digits only.
        QTest::newRow("full-width digit") << QStringLiteral("\uFF15") << TMaybe();
        QTest::newRow("arabic-indic digit") << QStringLiteral("\u0665") << TMaybe();
        // Joined from a QChar because a zero inside a plain literal would end the text there and
        // leave it empty.
        QTest::newRow("zero character") << QString(QChar(0)) + "5" << TMaybe();
    }
    void tryStrToInt()
    {
        QFETCH(QString, text);
        QFETCH(TMaybe, expected);
        QCOMPARE(TryStrToInt(text), expected);
    }

    void strToIntFailsWithTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "ERROR";
        QTest::newRow("0x prefix") << "0x0C";
        QTest::newRow("out of range") << "2147483648";
        // Looks like a placeholder of QString::arg, yet must reach the message unchanged.
        QTest::newRow("percent sign") << "%1";
    }
    void strToIntFailsWithTheText()
    {
        QFETCH(QString, text);
        try {
            StrToInt(text);
            QFAIL("no failure");
        } catch (const EFailure &failure) {
            QCOMPARE(failure.Message(), "'" + text + "' is not a valid integer value");
        }
    }

    void strToIntConverts()
    {
        QCOMPARE(StrToInt(u"$C"), 12);
        QCOMPARE(StrToInt(u" -8"), -8);
        QCOMPARE(StrToInt(u"$FFFFFFFF"), -1);
    }

    void profileTextToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("defaultValue");
        QTest::addColumn<int>("expected");

        // Where a text converts, the default differs from the result, so a fallback cannot pass
        // unnoticed: "0x0" with default 1 must give 0.
        QTest::newRow("0x") << "0x0D" << -1 << 13;
        QTest::newRow("0X") << "0X0d" << -1 << 13;
        QTest::newRow("dollar") << "$0D" << -1 << 13;
        QTest::newRow("decimal") << "13" << -1 << 13;
        QTest::newRow("0x zero") << "0x0" << 1 << 0;
        QTest::newRow("0x all ones") << "0xFFFFFFFF" << 0 << -1;
        QTest::newRow("0x nine digits") << "0x100000000" << 7 << 7;
        QTest::newRow("0x alone is two characters") << "0x" << 7 << 7;
        QTest::newRow("0x then sign") << "0x-1" << 7 << 7;
        QTest::newRow("sign then 0x") << "-0x1" << 7 << 7;
        QTest::newRow("0x then blank") << "0x 5" << 7 << 7;
        // Unlike "$", which may follow blanks in TryStrToInt, "0x" counts only at the very start.
        QTest::newRow("blank then 0x") << " 0x5" << 7 << 7;
        QTest::newRow("0x0x") << "0x0x5" << 7 << 7;
        QTest::newRow("double 0") << "00x5" << 7 << 7;
        QTest::newRow("decimal with leading zero") << "05" << 7 << 5;
        QTest::newRow("empty") << "" << -1 << -1;
        QTest::newRow("word") << "abc" << 1 << 1;
        QTest::newRow("trailing blank") << "13 " << -1 << -1;
        QTest::newRow("largest") << "2147483647" << 0 << Max;
        QTest::newRow("smallest") << "-2147483648" << 0 << Min;
        QTest::newRow("overflow") << "2147483648" << 3 << 3;
        QTest::newRow("minus before dollar") << "-$5" << 3 << 3;
    }
    void profileTextToInt()
    {
        QFETCH(QString, text);
        QFETCH(int, defaultValue);
        QFETCH(int, expected);
        QCOMPARE(ProfileTextToInt(text, defaultValue), expected);
    }
};

// Generates a main function that needs no display. The moc output is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
