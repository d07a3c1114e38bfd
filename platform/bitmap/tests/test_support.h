// Helpers of the bitmap library's tests: a scratch folder, the outside
// tools (ImageMagick, djpeg, ffmpeg) as oracles, and pixel dumps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kbl32c.h"

namespace kbltest {

// A private folder removed with its files at the end of the test.
class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

// Runs a shell command; its standard output, and the exit status in *status.
std::string Shell(const std::string& command, int* status = nullptr);
// True when the tool answers (the test fails otherwise: the tools are
// installed with the project's packages).
void RequireTool(const char* tool);

// Pixels as red, green, blue bytes, top row first.
struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
};
// ImageMagick's decode of a file (the first picture).
Rgb MagickRgb(const std::string& path);
// The same for many files in one ImageMagick run (through PPM files beside
// them).
std::vector<Rgb> MagickRgbs(const std::vector<std::string>& paths);
// What "convert '<path><frames>' <arguments> <coder>:-" writes, for many files
// in one ImageMagick run (through files beside them named <path>.<coder>).
std::vector<std::string> MagickOutputs(const std::vector<std::string>& paths, const std::string& frames,
                                       const std::string& arguments, const std::string& coder);
// ffmpeg's decodes of many picture files in one run (through PPM files
// beside them).
std::vector<Rgb> FfmpegRgbs(const std::vector<std::string>& paths);

// One ImageMagick run that makes many files: each group's picture is made
// once from its arguments ("rose: -colors 200") and written to each of its
// files with that file's own settings, which may end in the coder
// ("-compress RLE BMP3:"). The settings of one file do not reach the next.
struct MagickFile {
    std::string settings, path;
};
struct MagickGroup {
    std::string picture;
    std::vector<MagickFile> files;
};
std::string MagickWrites(const std::vector<MagickGroup>& groups);
// ffmpeg's decode of a picture file (through a PPM in the scratch folder).
Rgb FfmpegRgb(const std::string& path, const class Scratch& scratch);
// The decode of a PPM/PGM file (djpeg's and ffmpeg's output), or its bytes.
Rgb ReadPnm(const std::string& path);
Rgb ParsePnm(const std::string& bytes);
// Runs the commands at once (in the background of one shell) and waits.
void ShellAll(const std::vector<std::string>& commands);
// The library's image.
Rgb ImageRgb(short image);
// An image made from RGB bytes (24 bits).
short ImageFromRgb(const Rgb& rgb);
// Largest channel difference; -1 for different sizes.
int MaxDiff(const Rgb& a, const Rgb& b);
// Mean channel difference; a large number for different sizes.
double MeanDiff(const Rgb& a, const Rgb& b);
// Mean of each channel.
void Mean(const Rgb& rgb, double mean[3]);

// `identify -verbose` of a file.
std::string Identify(const std::string& path);
// That of many files in one run: each file's text (that of all its pictures).
std::vector<std::string> IdentifyVerbose(const std::vector<std::string>& paths);
// The value of a "Key: value" line of identify -verbose (first match, trimmed).
std::string Field(const std::string& verbose, const std::string& key);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace kbltest
