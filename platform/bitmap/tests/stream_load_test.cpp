// Pictures read from streams: from the stream's position to its end, as the
// same bytes read from a file.
#include "kbl32c.h"
#include "test_support.h"
#include "win/hglobal_storage.h"
#include "win/storage.h"

#include <gtest/gtest.h>

namespace {

using kbltest::Shell;

// A stream over memory holding bytes, placed at position.
IStream* StreamOf(const std::string& bytes, LONGLONG position)
{
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return nullptr;
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER at{};
    at.QuadPart = position;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST(KblStreamLoad, APictureFromTheStreamsPositionOn)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const std::string bmp = scratch.Path("a.bmp");
    Shell("convert rose: '" + bmp + "'");
    const std::string picture = kbltest::ReadFile(bmp);
    const short fromFile = KBLLoadImage(nullptr, bmp.c_str(), nullptr);
    ASSERT_GT(fromFile, 0);

    IStream* stream = StreamOf(std::string(300, 'x') + picture, 300);
    ASSERT_NE(stream, nullptr);
    const short fromStream = KBLLoadImageOleStream(nullptr, stream, nullptr);
    ASSERT_GT(fromStream, 0);
    EXPECT_TRUE(KBLCompareImages(fromFile, fromStream));
    ULARGE_INTEGER end{};
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
    EXPECT_EQ(end.QuadPart, 300 + picture.size()) << "read to the end";

    // From the start the bytes are no picture; at the end there are none.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(KBLLoadImageOleStream(nullptr, stream, nullptr), 0);
    EXPECT_EQ(KBLLoadImageOleStream(nullptr, stream, nullptr), 0);
    stream->Release();
    EXPECT_EQ(KBLLoadImageOleStream(nullptr, nullptr, nullptr), 0);
    KBLDeleteImage(fromFile);
    KBLDeleteImage(fromStream);
}

} // namespace
