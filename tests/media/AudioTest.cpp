// The video's sound: decoded in step with the picture (the tone's phase at a seek target), the
// stream between decoder and output, the output's mixing, the silent sink's timing, and a
// device whose clock leads the picture.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <vector>

#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSource.h"
#include "platform/media/AudioStream.h"
#include "platform/media/VideoDecoder.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

using AudioTest = MediaTest;

// How well the left channel matches the generated tone from `start` seconds on (1: exactly).
double ToneMatch(const std::vector<float>& stereo, double start) {
    double dot = 0, heard = 0, expected = 0;
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        const double t = start + static_cast<double>(i) / AudioStream::sampleRate;
        const double e = std::sin(2 * std::numbers::pi * testclip::toneHertz * t);
        dot += stereo[2 * i] * e;
        heard += stereo[2 * i] * stereo[2 * i];
        expected += e * e;
    }
    return heard > 0 ? dot / std::sqrt(heard * expected) : 0;
}

TEST_F(AudioTest, SoundAfterASeekStartsAtTheTargetInPhase) {
    for (const double target : {0.0, 1.0, 1.37}) {
        auto sound = std::make_shared<AudioStream>();
        VideoDecoder decoder(Clip("landscape.mp4").string(), {.audio = sound});
        if (target > 0) decoder.Seek(target);
        ASSERT_TRUE(engine.RunUntilWithin([&] { return sound->HeadTime().has_value(); }, 20)) << target;
        const double head = *sound->HeadTime();
        // AAC starts a little before the first frame; a seek trims the sound to the target.
        EXPECT_NEAR(head, target, target > 0 ? 0.001 : 0.03) << target;
        ASSERT_TRUE(engine.RunUntilWithin([&] { return decoder.HasFrame(); }, 20));
        std::vector<float> stereo(2 * 1024);
        sound->SetFlowing(true);
        ASSERT_EQ(sound->Pull(stereo), head);
        EXPECT_GT(ToneMatch(stereo, head), 0.95) << target;
        EXPECT_NEAR(stereo[0], stereo[1], 1e-6);  // the mono tone on both channels
    }
}

TEST(AudioStreamTest, QueueFollowsTimeAndRestartsOnAGap) {
    AudioStream stream;
    const std::vector<float> second(2 * AudioStream::sampleRate, 0.5f);
    stream.Push(2.0, second);
    stream.Push(3.0, second);  // follows on
    EXPECT_EQ(stream.HeadTime(), 2.0);
    std::vector<float> out(2 * 480, -1.0f);
    EXPECT_EQ(stream.Pull(out), std::nullopt);  // not flowing: silence, nothing taken
    EXPECT_EQ(out[0], 0.0f);
    stream.SetFlowing(true);
    EXPECT_EQ(stream.Pull(out), 2.0);
    EXPECT_EQ(out.back(), 0.5f);
    EXPECT_EQ(stream.Pull(out), 2.01);
    EXPECT_NEAR(*stream.HeadTime(), 2.02, 1e-9);
    stream.DiscardBefore(3.5);
    EXPECT_NEAR(*stream.HeadTime(), 3.5, 1e-9);
    stream.DiscardBefore(1.0);  // the past changes nothing
    EXPECT_NEAR(*stream.HeadTime(), 3.5, 1e-9);
    stream.Push(7.0, second);  // a gap: the queue starts again there
    EXPECT_EQ(stream.HeadTime(), 7.0);
    stream.DiscardBefore(99);
    EXPECT_EQ(stream.HeadTime(), std::nullopt);
    EXPECT_EQ(stream.Pull(out), std::nullopt);
}

TEST(AudioOutputTest, MixesPlayingChannelsAtTheirVolume) {
    auto& output = AudioOutput::Get();
    std::shared_ptr<AudioOutput::Channel> channels[2];
    const float levels[2] = {0.25f, 0.75f};
    const float volumes[2] = {1.0f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        channels[i] = std::make_shared<AudioOutput::Channel>();
        channels[i]->stream = std::make_shared<AudioStream>();
        channels[i]->stream->Push(0, std::vector<float>(8, levels[i]));
        channels[i]->stream->SetFlowing(true);
        channels[i]->volume.store(volumes[i]);
        output.Add(channels[i]);
    }
    std::vector<float> out(12, 9.0f);
    output.Mix(out);
    for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out[i], 0.25f + 0.375f) << i;
    for (size_t i = 8; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], 0.0f) << i;  // both ran out
    output.Remove(channels[0].get());
    output.Remove(channels[1].get());
}

// On a fixed step there is no device: the sound goes to the silent sink and the picture keeps
// the engine's time.
TEST_F(AudioTest, SilentSinkKeepsTheEngineTime) {
    auto& element = engine.ActiveScene().CreateRoot("video");
    auto& source = element.AddComponent<AudioSource>();
    auto& player = element.AddComponent<VideoPlayer>();
    player.url = Clip("landscape.mp4").string();
    player.Play();
    source.Play();
    ASSERT_TRUE(WaitPrepared(player));
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FALSE(source.IsAudible());
    engine.Advance(1.0);
    EXPECT_NEAR(player.Time(), 1.0, 0.02);
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

// On the wall clock with a real driver (SDL's "disk" driver writes what it plays to a file at
// the pace of a device), the sound plays and its clock leads the picture.
TEST(AudioDeviceTest, SoundPlaysOnADeviceAndLeadsThePicture) {
    const auto played = ClipFolder() / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    Log::SetConsoleOutput(false);
    Engine engine(EngineOptions{.fixedStep = false});
    auto& element = engine.ActiveScene().CreateRoot("video");
    auto& source = element.AddComponent<AudioSource>();
    auto& player = element.AddComponent<VideoPlayer>();
    player.url = Clip("landscape.mp4").string();
    player.Play();
    source.Play();
    ASSERT_TRUE(source.IsAudible()) << "SDL's disk audio driver is needed";
    ASSERT_TRUE(engine.RunUntilWithin([&] { return player.IsPrepared(); }, 20));
    const auto start = std::chrono::steady_clock::now();
    const double startTime = player.Time();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return player.Time() > startTime + 0.8; }, 20));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(player.Time() - startTime, wall, 0.25);
    source.Stop();
    player.Stop();
    // What the device played is the tone (stereo float at 48 kHz).
    std::ifstream in(played, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    ASSERT_GT(samples.size(), 2u * AudioStream::sampleRate / 2);
    int crossings = 0;
    const size_t from = samples.size() / 4 & ~size_t{1}, to = from + 2 * AudioStream::sampleRate / 4;
    for (size_t i = from + 2; i < to && i < samples.size(); i += 2)
        if ((samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 2 * testclip::toneHertz / 4, 10);  // a quarter second of 440 Hz
}

}  // namespace
}  // namespace kelvo::test
