// What one analysis of a bitmap finds: the record that the text report and every other rendering
// are written from. Each value is computed once, here, so that no renderer can drift from another.
#ifndef QBS_BITMAP_ANALYSIS_H
#define QBS_BITMAP_ANALYSIS_H

#include <cstddef>
#include <cstdint>

#include "bitmap/Anomalies.h"
#include "bitmap/BitmapFile.h"
#include "bitmap/BitmapHeaders.h"
#include "bitmap/DeclaredHeader.h"
#include "bitmap/IccProfile.h"
#include "decode/PixelDecoder.h"

namespace qbs {

// Why a bitmap got no report body; each has its one error line.
enum class Failure {
    kNone,
    kCannotOpen,            // the path does not open
    kCannotReadFileHeader,  // fewer than 14 bytes
    kNotABitmap,            // a magic other than "BM"
    kCannotReadInfoHeader,  // fewer than 40 bytes after the file header
};

// The values that the header sections show beside the stored fields.
struct HeaderFigures {
    double fileSizeKilobytes;
    double imageSizeKilobytes;  // of the raw image size; the report shows it only when that is not 0
    double horizontalDpi;
    double verticalDpi;
    uint32_t totalPixels;
    double megapixels;
    // Absolute width and height seen as signed: a stored -2^31 stays negative here.
    int32_t aspectWidth;
    int32_t aspectHeight;
    double aspectRatio;  // not finite for a height of 0; a NaN is always positive
    bool topDown;
    uint32_t bytesPerPixel;
    uint32_t rowSize;
    uint32_t calculatedImageSize;  // row size x absolute height, wrapped
    double calculatedImageSizeKilobytes;
    uint32_t paletteBytes;    // 0 without a palette
    uint32_t pixelDataBytes;  // file size - pixel data offset, wrapped
    double pixelDataKilobytes;
};

constexpr uint32_t kListedPaletteEntries = 16;

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    double brightness;
};

// The color table of a bitmap of 8 bits per pixel or fewer.
struct PaletteFacts {
    uint32_t entries;  // the palette entry count
    uint32_t listed;   // the entries the report lists: at most 16
    // Whole entries the read returned, at most `listed`; 0 leaves the table out. Entries past them
    // were not in the file and are listed as black.
    uint32_t read;
    PaletteEntry list[kListedPaletteEntries];
    // Its block was not had: the report leaves the rest of the section out quietly, as it must,
    // and the analysis library says that memory ran out.
    bool outOfMemory;
};

// The color statistics of the pixel sample, when one was read.
struct SampleFacts {
    bool taken;       // false: no sample (another depth, nothing to read, or nothing read)
    uint32_t pixels;  // the sample size, which every average divides by
    double averageRed;
    double averageGreen;
    double averageBlue;
    uint8_t codeRed, codeGreen, codeBlue;  // the averages truncated, as the hex code shows them
    uint8_t minimumRed, maximumRed;
    uint8_t minimumGreen, maximumGreen;
    uint8_t minimumBlue, maximumBlue;
    double averageBrightness;
    double averageSaturation;
    const char* brightnessCategory;  // from the table of glosses, such as "Very Dark"
    const char* colorCategory;
    bool outOfMemory;  // as PaletteFacts::outOfMemory
};

struct BitmapAnalysis;

// The bitmaps of an OS/2 array, each an analysis of its own. Their memory is taken without
// aborting where it runs out: Reserve then fails, and the array lists none.
class ArrayMembers {
public:
    ArrayMembers() = default;
    ~ArrayMembers();
    ArrayMembers(ArrayMembers&& other) noexcept;
    ArrayMembers& operator=(ArrayMembers&& other) noexcept;
    ArrayMembers(const ArrayMembers&) = delete;
    ArrayMembers& operator=(const ArrayMembers&) = delete;

    // Room for count members in all; false when memory ran out.
    bool Reserve(std::size_t count);
    // A new member, cleared; only within the room reserved.
    BitmapAnalysis& Add();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const BitmapAnalysis* begin() const { return items_; }
    const BitmapAnalysis* end() const;

private:
    BitmapAnalysis* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct BitmapAnalysis {
    const char* path;  // as given; not owned, and may be null
    Failure failure;
    // With kCannotOpen: the errno-style error of the open, or kNotRegularFile; 0 when unknown.
    int openError;
    bool hasFileHeader;  // file is valid
    bool hasInfoHeader;  // info, figures, palette and sample are valid
    FileHeader file;
    InfoHeader info;
    HeaderFigures figures;
    bool hasPalette;
    PaletteFacts palette;
    SampleFacts sample;
    // The bitmap's real length, when it is a regular file and the caller asked for it; the size
    // anomalies need it.
    bool lengthKnown;
    uint64_t length;
    AnomalySet anomalies;
    // The deeper reading of the data formats (never of the text report): the header as its size
    // declares it, and the picture as a decoder that follows it reads it.
    bool hasDeclaredHeader;
    DeclaredHeader declared;
    // The ICC profile that a v5 header embeds, when its bytes hold one.
    bool hasProfile;
    IccProfile profile;
    bool hasDecoded;
    DecodedFacts decoded;
    // With hasDecoded: the palette the decoder took, each entry read as the header declares its
    // entries, for a caller that shows the colors an index stands for (the text report's palette
    // is of its 40 bytes as stored, and of 16 entries at most).
    uint32_t decoderPaletteColors;
    PaletteColor decoderPalette[kMaxPaletteColors];
    // Where the bitmap's file header starts: 0, or a member's place in an OS/2 bitmap array.
    uint64_t offset;
    // An OS/2 bitmap array in a regular file ("BA", which the report fails as not a bitmap): the
    // bitmaps it holds, each read as one of its own, with its header, decoded picture and
    // anomalies, at most kMaxArrayEntries; membersOutOfMemory when there was no room for them.
    bool isArray;
    bool membersOutOfMemory;
    ArrayMembers members;
};

inline const BitmapAnalysis* ArrayMembers::end() const { return items_ + size_; }

struct AnalysisOptions {
    bool measureLength = false;  // costs one more system call per bitmap
    bool readDeclaredHeader = false;  // the declared header and its anomalies; measures the length
    bool decodePixels = false;        // with the declared header: one pass over the pixel data
    // The command's reads: only a regular file is read, opened without waiting (a FIFO or device
    // in its place is kCannotOpen with kNotRegularFile). The library's own report reads whatever
    // the path opens.
    bool regularFilesOnly = false;
    // The path "-" is the process's standard input, read as a pipe is.
    bool dashIsStandardInput = false;
    // The color statistics of the pixel sample, most of an analysis's time; a caller that shows
    // none of them leaves them out (the sample is then not taken).
    bool sampleStatistics = true;
    // With decodePixels: the decoded picture's colors, sums and hash, likewise most of a
    // decoding's time; without them its faults, and so the anomalies, are the same.
    bool decodedStatistics = true;
    // With decodePixels: handed the decoded picture when it has at most pixelSinkLimit pixels
    // (a sink is handed every pixel, unset ones too).
    RowSink* pixelSink = nullptr;
    uint64_t pixelSinkLimit = 0;
    // With decodePixels: threads the caller lends the decoder for a large picture's bands.
    DecodeThreads* decodeThreads = nullptr;
};

// Reads the bitmap at path (which may be null) and fills analysis. The bitmap is opened, read and
// closed here, and is never written.
void AnalyzeBitmapFile(const char* path, const AnalysisOptions& options, BitmapAnalysis& analysis);
// The same for a bitmap the caller has opened (a file, or a source that is no file); path is the
// name the renderings show. The stream is left open; options that choose how to open are unused.
void AnalyzeOpenBitmap(BitmapStream& bitmap, const char* path, const AnalysisOptions& options,
                       BitmapAnalysis& analysis);
// The record of a bitmap that did not open: error is errno-style, kNotRegularFile, or 0 if unknown.
void NoteOpenFailure(const char* path, int error, BitmapAnalysis& analysis);

// The section analyses, in the order the driver runs them; each positions the stream itself.
HeaderFigures ComputeHeaderFigures(const FileHeader& file, const InfoHeader& info);
void ReadPalette(BitmapStream& bitmap, const InfoHeader& info, PaletteFacts& palette);
void SamplePixels(BitmapStream& bitmap, const FileHeader& file, const InfoHeader& info,
                  SampleFacts& sample);

// The deeper reading, after the report's: the declared header, the first bytes of a JPEG or PNG
// payload, and with options.decodePixels the pixels, then an embedded profile's head; then the
// anomalies of all of them. A pipe is read as the file it carries, through the first bytes its
// stream keeps (only the checks of the file's length are left out); infoBytes, the 40 bytes the
// report read after the file header, are all that is known of one that could not keep them.
void AnalyzeDeclaredHeader(BitmapStream& bitmap, const unsigned char* infoBytes,
                           const AnalysisOptions& options, BitmapAnalysis& analysis);
// The bitmaps of the OS/2 bitmap array that analysis is (a regular file), into analysis.members.
void AnalyzeArrayMembers(BitmapStream& bitmap, const AnalysisOptions& options,
                         BitmapAnalysis& analysis);
// What the decoder takes of the declared header, its palette left empty (paletteColors 0).
// length is the file's real length, or null where it is not known.
PixelFormat PixelFormatOf(const FileHeader& file, const DeclaredHeader& header,
                          const uint64_t* length);
// All the decoder takes of a bitmap whose declared header was read from the open stream: the
// format with the palette read, as the analysis decodes with it.
PixelFormat DecoderFormatOf(BitmapStream& bitmap, const BitmapAnalysis& analysis);

}  // namespace qbs

#endif
