# The long tests, read by CTest once it knows every test (the GoogleTest
# programs' tests are listed only when CTest runs). Their COST, about their
# seconds in the slower of the two builds, starts them first: a fresh build tree has
# no timings of its own, and a long test started last would run alone at
# the end. The label `long` selects them (ctest -L long) or leaves them out
# (ctest -LE long). The long tests CMake lists itself get theirs in
# CMakeLists.txt.
set(pictavia_long_tests
    Memory.TheWidestRowsStayWithinTheStatedBoundsWithEveryCodec 40
    Layout.AHugeImageThatCompressesWellStaysClassicTiff 25
    Memory.InterlacedPassesGoToAnUnnamedFileOnADisk 20
    Lzw.StripsEndingAnywhereDecode 10
    Memory.WideRowsTakeAFewRowsOfMemory 10
    Converter.WorkersChangeNoByteOfTheResult 6
    Converter.LargeImagesSpanManyStripsAndStayExact 5
    Engine.AHundredThousandVanishedRowsAreEachReportedOnce 5
    RunLedger.EachRowCostsAFewComparisons 5
    Batch.MemoryGrowsWithTheWorkersNotTheFiles 5
    Memory.SmallFilesDeclaringHugeThingsStaySmall 5
    Sizes.SidesBeyondAMillionPixelsConvertExactly 5
    Converter.JpegIsCloseAndCompositesOnWhite 5
    Batch.GoodFilesAreConvertedAsAloneAndBadOnesNamedInOrder 3)
while(pictavia_long_tests)
  list(POP_FRONT pictavia_long_tests name cost)
  set_tests_properties(${name} PROPERTIES COST ${cost} LABELS long)
endwhile()
