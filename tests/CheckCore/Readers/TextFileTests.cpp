#include <gtest/gtest.h>

#include <string>

#include "CheckCore/Readers/TextFile.h"
#include "tests/Support/TempFolder.h"

using CheckCore::TextFile;

// A file is read whole, over several reads when it is large, and refused
// when it holds more bytes than the limit.
TEST(TextFile, ReadsWholeFilesUpToTheLimit) {
    struct Case {
        std::size_t size;
        std::uintmax_t limit;
        bool tooLarge;
    };
    const Case cases[] = {
        {0, 10, false}, {10, 10, false}, {11, 10, true}, {200'000, 200'000, false}, {200'001, 200'000, true},
    };
    TestSupport::TempFolder folder("quorlat-textfile");
    for (const Case& c : cases) {
        std::string bytes(c.size, 'x');
        for (std::size_t i = 0; i < bytes.size(); i += 997) bytes[i] = static_cast<char>('a' + i % 26);
        const auto path = folder.write("f.txt", bytes);
        if (c.tooLarge) {
            try {
                TextFile::bytes(path, c.limit);
                ADD_FAILURE() << c.size << " bytes read with the limit " << c.limit;
            } catch (const QuorlatSupport::Error<TextFile::Failure>& e) {
                EXPECT_EQ(e.failure(), TextFile::Failure::tooLarge) << c.size;
            }
        } else {
            EXPECT_EQ(TextFile::bytes(path, c.limit), bytes) << c.size;
        }
    }
}
