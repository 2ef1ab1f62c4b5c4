/*
 * Checks that the embedded converter resource matches, byte for byte, the png2tiff program built
 * beside the tests.
 */
#include "EmbeddedConverter.h"
#include "support/SettingsFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pictavia;

TEST(EmbeddedConverter, BytesAreTheBuiltConverter) {
    QFile built(pictavia::testing::BuiltProgramFolder() + "/png2tiff");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray embedded = LoadConverterResource();
    // Over 10000 bytes, so an empty or stub resource fails.
    EXPECT_GT(embedded.size(), 10000);
    EXPECT_TRUE(embedded == built.readAll());
}
