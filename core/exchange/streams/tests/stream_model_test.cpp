// Random operation sequences on every back end against a byte-vector model.
#include "stream_backends.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Each value picks both the stream SetUp opens and the rules its model follows. A new kind needs a
// case in both switches: in RulesOf a missing one silently gets the rules of the memory back ends.
enum class Kind { File, HGlobal, Virtual, PlatformStream };

// What the model does where the back ends differ.
struct Rules {
    bool seekPastEnd;  // files and platform streams move past the data
    HRESULT shortRead; // the answer to a read that got fewer bytes
    HRESULT badSeek;   // a seek before the start
    bool pastEndIsEnd; // the end test of a file: at or past the end
};

Rules RulesOf(Kind k)
{
    switch (k) {
    case Kind::File: return {true, S_FALSE, E_FAIL, true};
    case Kind::PlatformStream: return {true, S_OK, STG_E_INVALIDFUNCTION, false};
    // The two memory back ends refuse a seek past the data, so their position never exceeds the
    // size and the exact end test is enough.
    default: return {false, S_FALSE, E_FAIL, false};
    }
}

class Model {
public:
    explicit Model(Rules r) : rules_(r) {}
    HRESULT Write(const uint8_t* p, size_t n)
    {
        // A write that starts past the data fills the gap with zeros: with 10 bytes held and
        // position 15, writing 3 gives 18 bytes, of which 10 to 14 are zero.
        if (pos_ + n > data_.size()) data_.resize(pos_ + n, 0);
        std::copy(p, p + n, data_.begin() + static_cast<ptrdiff_t>(pos_));
        pos_ += n;
        return S_OK;
    }
    HRESULT Read(size_t n, std::vector<uint8_t>* out)
    {
        // The position may lie past the data, so it is compared first; the unsigned subtraction
        // would wrap otherwise.
        const size_t have = pos_ < data_.size() ? std::min(n, data_.size() - pos_) : 0;
        // Past the end (a seek may go there) nothing is read: no iterator beyond end().
        const auto from = data_.begin() + static_cast<ptrdiff_t>(std::min(pos_, data_.size()));
        out->assign(from, from + static_cast<ptrdiff_t>(have));
        pos_ += have;
        // Asking for no bytes is never short, so it answers S_OK even at the end.
        return have < n ? rules_.shortRead : S_OK;
    }
    HRESULT Seek(int64_t offset, DWORD origin, ULONG* at)
    {
        const int64_t from = origin == 0   ? 0
                             : origin == 1 ? static_cast<int64_t>(pos_)
                                           : static_cast<int64_t>(data_.size());
        const int64_t to = from + offset;
        // Both refusals come before pos_ and *at are touched, so a failed seek leaves the model
        // where it was.
        if (to < 0) return rules_.badSeek;
        if (!rules_.seekPastEnd && to > static_cast<int64_t>(data_.size())) return E_FAIL;
        pos_ = static_cast<size_t>(to);
        *at = static_cast<ULONG>(pos_);
        return S_OK;
    }
    HRESULT AtEnd() const
    {
        // The two tests differ only when the position is past the data: a file counts that as the
        // end, a platform stream does not.
        const bool end = rules_.pastEndIsEnd ? pos_ >= data_.size() : pos_ == data_.size();
        return end ? S_OK : S_FALSE;
    }
    size_t Pos() const { return pos_; }
    const std::vector<uint8_t>& Data() const { return data_; }
    // A stack kept by the test itself; no method of the model reads it.
    std::vector<size_t> saved;

private:
    Rules rules_;
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

class StreamModel : public ::testing::TestWithParam<std::tuple<Kind, unsigned>> {
protected:
    void SetUp() override
    {
        switch (std::get<0>(GetParam())) {
        case Kind::File: {
            path_ = (KvTestScratch() / "kmfstream_XXXXXX").string();
            // mkstemp writes the chosen name into path_ itself. Only the name is needed, so the
            // descriptor is closed and the stream opens the existing file again.
            const int fd = ::mkstemp(path_.data());
            ASSERT_GE(fd, 0);
            ::close(fd);
            ASSERT_EQ(KmfCreateFileStream(path_.c_str(), &stream_), S_OK);
            break;
        }
        case Kind::HGlobal: {
            KmfStreamToken token = 0;
            ASSERT_EQ(KmfOpenStreamOnHGlobal(&stream_, nullptr, &token), S_OK);
            ASSERT_EQ(KmfGetHGlobalInStream(token, nullptr), S_OK); // the stream keeps its block
            break;
        }
        case Kind::Virtual: ASSERT_EQ(CreateVirtualMemoryStream(&stream_), S_OK); break;
        case Kind::PlatformStream: {
            IStream* s = nullptr;
            // TRUE ties the memory block to the platform stream: its last release frees the block.
            // The wrapper takes its own reference, so the local one can go.
            ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
            ASSERT_EQ(CreateComStream(s, &stream_), S_OK);
            s->Release();
            break;
        }
        }
    }
    void TearDown() override
    {
        // Runs after a failed SetUp too, when the stream or the path may not have been set.
        if (stream_) stream_->Release();
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    IMorStream* stream_ = nullptr;
    std::string path_;
};

TEST_P(StreamModel, RandomOperationsMatchTheModel)
{
    const auto [kind, seed] = GetParam();
    Model model(RulesOf(kind));
    // The generator's output is fixed by the standard and reduced with a plain remainder, so a
    // failing seed replays the same steps everywhere.
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Mixes tiny lengths, zero included, with middling ones and, about once in 32 draws, one of
    // 256 KiB or more.
    auto length = [&]() -> uint32_t {
        switch (pick(4)) {
        case 0: return pick(4);
        case 1: return pick(300);
        case 2: return pick(0x9000); // across the 32 KiB growth step
        default: return pick(8) == 0 ? 0x40000 + pick(0x1000) : pick(5000);
        }
    };
    std::vector<uint8_t> buffer, want;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        switch (pick(7)) {
        case 0:
        case 1: {
            buffer.resize(length());
            for (auto& b : buffer) b = static_cast<uint8_t>(rng());
            // A starting value that a call which forgets to report its count would leave behind.
            ULONG done = 12345;
            ASSERT_EQ(stream_->Write(buffer.data(), static_cast<ULONG>(buffer.size()), &done),
                      model.Write(buffer.data(), buffer.size()));
            ASSERT_EQ(done, buffer.size());
            break;
        }
        case 2:
        case 3: {
            const uint32_t n = length();
            // The filler makes bytes that are counted as read but never stored show up in the
            // comparison.
            buffer.assign(n, 0xEE);
            ULONG done = 12345;
            ASSERT_EQ(stream_->Read(buffer.data(), n, &done), model.Read(n, &want));
            ASSERT_EQ(done, want.size());
            buffer.resize(done);
            ASSERT_EQ(buffer, want);
            break;
        }
        case 4: {
            const DWORD origin = pick(3);
            const int64_t size = static_cast<int64_t>(model.Data().size());
            // Aims around both ends of the data. For origins 1 and 2 the target runs from -5 to
            // size + 14, for origin 0 from -10 to size + 9. With size 100, position 40 and a draw
            // of 0, origin 1 gets offset -45 and so target -5, which must be refused.
            const int64_t offset = static_cast<int64_t>(pick(static_cast<uint32_t>(size + 20))) -
                                   (origin == 0   ? 5
                                    : origin == 1 ? static_cast<int64_t>(model.Pos())
                                                  : size) -
                                   5;
            ULONG got = 777, expect = 777;
            const HRESULT hr = model.Seek(offset, origin, &expect);
            ASSERT_EQ(stream_->Seek(static_cast<LONG>(offset), origin, &got), hr) << offset << " from " << origin;
            // After a failure the reported value is not compared, but the position asked for below
            // must still be the old one.
            if (SUCCEEDED(hr)) {
                ASSERT_EQ(got, expect);
            }
            ULONG at = 0;
            ASSERT_EQ(stream_->GetPosition(&at), S_OK);
            ASSERT_EQ(at, model.Pos());
            break;
        }
        case 5: ASSERT_EQ(stream_->GetInfo(1), model.AtEnd()); break;
        default:
            if (pick(2) == 0) {
                ASSERT_EQ(stream_->GetInfo(4), S_OK);
                model.saved.push_back(model.Pos());
            } else if (model.saved.empty()) {
                ASSERT_EQ(stream_->GetInfo(5), E_FAIL);
            } else {
                ULONG ignored = 0;
                ASSERT_EQ(stream_->GetInfo(5), S_OK);
                // The data never shrinks, so a position that was valid when saved can still be
                // reached.
                ASSERT_EQ(model.Seek(static_cast<int64_t>(model.saved.back()), 0, &ignored), S_OK);
                model.saved.pop_back();
            }
            break;
        }
    }
    // The whole content at the end.
    ULONG at = 1;
    ASSERT_EQ(stream_->Seek(0, 0, &at), S_OK);
    ASSERT_EQ(at, 0u);
    // Room for 16 bytes more than the model holds forces a short read, and surplus bytes in the
    // stream would show.
    buffer.assign(model.Data().size() + 16, 0);
    ULONG done = 0;
    ASSERT_EQ(stream_->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &done), RulesOf(kind).shortRead);
    buffer.resize(done);
    EXPECT_EQ(buffer, model.Data());
}

const unsigned kSeeds[] = {1, 2, 3, 42, 1999, 20261217, 0xC0FFEE, 77777};

INSTANTIATE_TEST_SUITE_P(Seeds, StreamModel,
                         ::testing::Combine(::testing::Values(Kind::File, Kind::HGlobal, Kind::Virtual,
                                                              Kind::PlatformStream),
                                            ::testing::ValuesIn(kSeeds)));

} // namespace
