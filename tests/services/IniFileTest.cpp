#include <services/IniFile.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(IniUpdate, SetsKeysAndKeepsEveryOtherByte) {
    const QList<QPair<QByteArray, QByteArray>> season{{"FormVersion", "0"},
                                                      {"RxSpinEditROKS_Value", "2027"}};
    struct {
        const char* what;
        const char* before;
        const char* after;
    } cases[] = {
        {"empty file", "", "[TForm1]\r\nFormVersion=0\r\nRxSpinEditROKS_Value=2027\r\n"},
        {"spacing around = kept",
         "; stav oken\r\n[TForm1]\r\nFormVersion = 0\r\nRxSpinEditROKS_Value =\t2025\r\n",
         "; stav oken\r\n[TForm1]\r\nFormVersion = 0\r\nRxSpinEditROKS_Value =\t2027\r\n"},
        {"names without case, other keys and sections untouched",
         "[tfpp]\r\nDateEdit1_Text = 01.03.2025\r\n\r\n[TFORM1]\r\nrxspineditroks_value=2025\r\n"
         "Jiny = a=b\r\n\r\n[Dalsi]\r\nx=1\r\n",
         "[tfpp]\r\nDateEdit1_Text = 01.03.2025\r\n\r\n[TFORM1]\r\nrxspineditroks_value=2027\r\n"
         "Jiny = a=b\r\nFormVersion=0\r\n\r\n[Dalsi]\r\nx=1\r\n"},
        {"missing section appended after a blank line, LF kept", "[Jine]\nklic = 1\n",
         "[Jine]\nklic = 1\n\n[TForm1]\nFormVersion=0\nRxSpinEditROKS_Value=2027\n"},
        {"a commented key is not the key",
         "[TForm1]\r\n;RxSpinEditROKS_Value=2020\r\nFormVersion=0\r\n",
         "[TForm1]\r\n;RxSpinEditROKS_Value=2020\r\nFormVersion=0\r\nRxSpinEditROKS_Value="
         "2027\r\n"},
        {"no line break at the end", "[TForm1]\r\nFormVersion=5",
         "[TForm1]\r\nFormVersion=0\r\nRxSpinEditROKS_Value=2027\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updateIniText(c.before, "TForm1", season), QByteArray(c.after)) << c.what;
}

} // namespace
