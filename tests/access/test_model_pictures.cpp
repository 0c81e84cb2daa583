// The robot model pictures of the home page on the real main form: only the
// model on show holds its decoded picture, and it looks as the picture file.
#include "access_fixture.h"
#include "ui/forms.h"

#include <QLabel>
#include <QRegularExpression>

namespace {

using ModelPicturesTest = AccessTest;

TEST_F(ModelPicturesTest, OnlyTheModelShownHoldsItsPicture) {
    const auto labels = w->findChildren<QLabel *>(QRegularExpression("^[A-Za-z]+Image$"));
    ASSERT_EQ(labels.size(), 6);
    auto decoded = [&] { return withPictures(labels); };
    EXPECT_EQ(decoded(), QStringList()); // no model known yet

    const char *shown[][2] = {
        {"VexoPage", "vexoImage"}, {"DeltaPage", "deltaImage"}, {"MorvelPage", "MorvelImage"}};
    for (const auto &s : shown) {
        SCOPED_TRACE(s[0]);
        ASSERT_TRUE(ui::showPanel(w.get(), "modelWidget", s[0]));
        auto *label = find<QLabel>(w.get(), s[1]);
        ASSERT_EQ(decoded(), QStringList{label->objectName()});
        expectLooksAsItsFile(label);
    }
    ASSERT_TRUE(ui::showPanel(w.get(), "modelWidget", "NonePage"));
    EXPECT_EQ(decoded(), QStringList());
}

} // namespace
