/*
 * Tests for how the application title is derived from a product name and for opening the home page
 * only on a draw of seven.
 */
#include "MainModule.h"
#include "support/FakeDesktop.h"

#include <gtest/gtest.h>

using namespace pictavia;

TEST(ApplicationTitle, CutsAtLastBlankUntilShortEnough) {
    // A name with no blank stays whole however long, and the empty name stays empty. Every name
    // here with a blank loses at least its last word: "Two Words" (9 characters) becomes "Two".
    const std::pair<QString, QString> cases[] = {
        {"Pictavia", "Pictavia"},
        {"Quick Image Converter", "Quick Image"},
        {"Two Words", "Two"},
        {"A very long product name that goes on and on for many words",
         "A very long product name that goes on"},
        {"Averyveryveryverylongproductnamewithoutanyblank",
         "Averyveryveryverylongproductnamewithoutanyblank"},
        {"", ""},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(DeriveApplicationTitle(name), title) << name.toStdString();
}

TEST(HomePage, OpensOnlyOnSeven) {
    // One draw is queued for each run, and only 7 opens the home page.
    for (int draw : {1, 6, 7, 8, 100}) {
        pictavia::testing::FakeDesktop desktop;
        desktop.draws.enqueue(draw);
        OpenHomePageByChance(desktop);
        if (draw == 7) {
            ASSERT_EQ(desktop.openedUrls.size(), 1);
            EXPECT_EQ(desktop.openedUrls[0], QUrl(kHomePage));
        } else {
            EXPECT_TRUE(desktop.openedUrls.isEmpty()) << draw;
        }
        // Each call takes exactly one draw.
        EXPECT_TRUE(desktop.draws.isEmpty());
    }
}
