// The setup image: the whole state of the instrument's settings as one binary block (a header,
// the table of section sizes and 35 sections, each a byte copy of one owner's settings block),
// the user mask polygons that may follow it, and the setup file that frames both behind a
// revision byte. Files, remote transfers and other instruments hand us images: every size,
// count, index and offset in them is checked against the bytes actually present before use, and
// a refused image changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint8_t kSetupFileRevision = 11;
constexpr uint32_t kSetupImageSize = 20584;
constexpr uint32_t kSetupHeaderSize = 100;
constexpr int32_t kSetupSectionCount = 35;
constexpr int32_t kSetupLayoutIndex = 4;
constexpr int32_t kSetupLayoutRevision = 4;
// What a reader takes after the revision byte (the image and its polygon block).
constexpr size_t kSetupBufferSize = 63284;
constexpr uint32_t kSetupImageMinSize = 500;
constexpr uint32_t kSetupImageMaxSize = 22000;
constexpr int32_t kSetupPolygonSection = 22;

// User messages of the setup files.
constexpr int32_t kMsgLoading = 19;
constexpr int32_t kMsgSaving = 20;
constexpr int32_t kMsgSetupSaved = 82;
constexpr int32_t kMsgSetupRecalled = 83;
constexpr int32_t kMsgNotSetupFile = 85;
constexpr int32_t kMsgLoadingFailed = 100;
constexpr int32_t kMsgUnknownFileType = 112;

#pragma pack(push, 1)
struct sSetupImageHeader {
  uint32_t size;
  uint32_t valid;
  uint32_t runState;
  uint16_t checksum;
  uint16_t reserved;
  uint32_t layoutIndex;
  uint32_t layoutRevision;
  int32_t modelId;
  uint16_t sectionSizes[kSetupSectionCount];
  uint16_t padding;
};
struct sMaskPolygonBlockHeader {
  uint32_t count;      // 0..32
  uint32_t skip;       // non-zero: the polygons are not reinstalled on recall
  uint32_t totalSize;  // 36 + 12 x count + 8 x points
  char name[24];
};
struct sMaskPolygonRecordHead {
  int32_t index;  // 0..31
  int32_t pointCount;
  int32_t word;  // 1: the last point closes the polygon
};
#pragma pack(pop)
static_assert(sizeof(sSetupImageHeader) == kSetupHeaderSize);
static_assert(offsetof(sSetupImageHeader, checksum) == 12);
static_assert(offsetof(sSetupImageHeader, layoutIndex) == 16);
static_assert(offsetof(sSetupImageHeader, modelId) == 24);
static_assert(offsetof(sSetupImageHeader, sectionSizes) == 28);
static_assert(sizeof(sMaskPolygonBlockHeader) == 36);
static_assert(sizeof(sMaskPolygonRecordHead) == 12);

// One section: the owner's live block, the block a recall writes into (for the polygon header
// the live block itself), the factory contents, its size and its offset in the image.
struct sSetupSection {
  uint8_t* state;
  uint8_t* shadow;
  const uint8_t* defaults;
  uint16_t size;
  uint16_t offset;
};
// The 35 sections in order.
const sSetupSection* GetSetupSections();
// True for a section whose block no control group keeps yet (held here until its owner comes).
bool IsSetupSectionHeldHere(int32_t section);

// Builds the 20584-byte image: header, polygon header (collected from the mask test or cleared),
// every live block at its offset and the checksum. Returns the number of polygon bytes that
// follow the image in `image` (0 without polygons); `capacity` is the room at `image`.
size_t BuildSetupImage(uint8_t* image, size_t capacity, uint32_t runState, bool withPolygons);

// The model, layout and revision test of an image of which `length` bytes are present: 0, or 85
// when it is not a setup this instrument can take. Layouts before the current one are refused.
int32_t ValidateSetupImage(const uint8_t* image, size_t length);
// The size, byte-sum and valid-flag test a recall adds.
bool IsSetupImageIntact(const uint8_t* image, size_t length);
// Checks the sections and the polygon block against the bytes present, each section's size
// against its group's and each setting a control keeps in a section against what the control can
// hold (0, or 85), then, only when every test passed, copies each section into its shadow (the
// polygon header into its live block), reinstalls the polygons unless their skip flag is set and
// puts the current sizes into the image's size table. `polygonsInstalled` (may be null) tells whether it did the latter.
int32_t InstallSetupImage(uint8_t* image, size_t length, bool* polygonsInstalled);

// Section `section` of an image that passed the validation and intact tests: its bytes inside the
// image and its stored size, or null when the image does not hold it whole.
const uint8_t* FindSetupImageSection(const uint8_t* image, size_t length, int32_t section,
                                     size_t* size);

// Writes a setup file: revision byte, image, polygon block, in place of the old file in one step
// (plat::vfs::ReplaceFileContents), so a crash or a failure leaves the old file whole. 0 or the
// file error code; a failure is also written to stderr with the file and the reason. With
// messages: 20 while writing, 82 with the file name on success, the error with it on failure.
int32_t WriteSetupFile(std::string_view path, const uint8_t* image, size_t polygonBytes,
                       bool showMessages);
// Reads a setup file into `buffer` (kSetupBufferSize bytes; the rest after what was read is
// zeroed) and sets `length`. 0, a file error code, 112 (another revision byte: not a setup file)
// or 85 (an image that fails IsSetupImageIntact: truncated or damaged; nothing of it is left in
// `buffer`).
int32_t ReadSetupFile(std::string_view path, uint8_t* buffer, size_t* length);
