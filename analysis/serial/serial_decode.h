// The low-speed protocol decoders' common part: one decode pass walks a bit list (serial_bit.h),
// splits it into frames, reads fields and words of each frame on the screen and annotates them
// over their bits on the signal's waveform.
//
// A pass: the screen mapping of the signal's current window is taken (screen times, waveform
// area, base line and text band); the first frame on the screen is found (a first frame that
// began before the record is drawn, and decoded when the protocol can, at once); then every frame
// that starts before the screen's end gets its bit ticks, its frame line and end bars and the
// annotations of its protocol (its binary layout when the word format is binary).
//
// The decoders are global objects, used by one pass at a time on the analyzer thread; a pass
// overwrites their state and keeps nothing afterwards.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "measure/serial_bit.h"
#include "signals/screen_rect.h"

class cBaseDrawPrimitives;
class cScopeGraphics;
class cScopeSignal;

// Rows of the annotation band around the base line.
constexpr int32_t kAnnotationBandMargin = 8;
constexpr int32_t kTickRowsAbove = 2;
constexpr int32_t kTickRowsBelow = 1;

class cSerialDecode {
 public:
  virtual ~cSerialDecode() = default;

  // Decodes and annotates every frame of the list that lies on the screen. Returns 0. A null or
  // empty list, an unknown signal or a window without a usable time per pixel draws nothing.
  int32_t DecodeAll(const sSerialBit* bits, int32_t count, int32_t signalId);

  // Reads `*count` bits (at most 32) of the current frame at the read position, most significant
  // first. 1 when all were read; 0 with `*count` set to the bits read when the frame ended first;
  // 0 at once, reading nothing, for a count above 32 (or below 0).
  int32_t ReadBits(uint32_t* value, int32_t* count);
  // The text of a word by the word format: decimal (unsigned), binary (one digit per bit, most
  // significant first), else upper-case hexadecimal.
  std::string FormatWord(uint32_t value, int32_t bits) const;
  // Reads a word and annotates it; 1 for a full word, 0 when the frame ended first (a short word
  // is annotated with its bit count, or "?", or bare, whichever fits first).
  int32_t DecodeWord(int32_t bits);
  // Reads a field and annotates "name:value" (decimal); 0, drawing nothing, when the frame ends
  // inside it.
  int32_t DecodeNamedField(int32_t bits, const char* name);
  // One bit annotated "1" or "0"; 0 when no bit is left.
  int32_t ShowBit();
  // One acknowledge bit: 1 "Missing Ack" or "NoAck", 0 "Ack" or "A"; 0 when no bit is left.
  int32_t ShowAck();

  // Annotations (decode_annotations.cpp). Draws the text centred over the bits first..last of the
  // list with a boundary line at each end; true when the text was drawn. A span that shrinks to
  // one column draws nothing.
  bool Annotate(const char* text, int32_t first, int32_t last);
  // The current frame's base line and the bars at its marked ends.
  void DrawFrame();
  // A tick at the current frame's first and last bit, and at its inner bits when they are spread
  // at least 1.8 columns apart.
  void DrawBitTicks();
  // Takes the screen times, waveform area and band rows of the signal's current window; false
  // when the signal or its window is missing or the time per pixel is not a usable number.
  bool SetupScreenMapping();
  double TimeToX(double time) const;

  // The graphics layer drawn on (null: the one graphics object).
  void UseGraphics(cScopeGraphics* graphics) { graphics_ = graphics; }

  // The mapping of the last pass.
  int32_t BaseLine() const { return baseLine_; }
  int32_t BandTop() const { return bandTop_; }
  int32_t BandBottom() const { return bandBottom_; }
  int32_t TextTop() const { return textTop_; }

 protected:
  virtual int32_t Decode() = 0;
  virtual void TrimFrameEnd() {}
  // The binary layout: word-size groups of binary digits (a trailing short group is not shown).
  virtual void DecodeBits();
  virtual bool CanDecodeTruncatedFrame() const { return false; }
  virtual void DecodeTruncatedFrame() {}

  // Settings of the pass.
  static int32_t WordSize();
  static int32_t WordFormat();

  // The first text of the list that fits over the span (each try draws the boundary lines).
  bool AnnotateFirstFit(std::initializer_list<const char*> texts, int32_t first, int32_t last);
  // A short word of `read` bits: "%s (%d bits)", "%s?", then the bare text.
  void AnnotateShortWord(uint32_t value, int32_t read, int32_t first, int32_t last);
  // The list index of the frame's readable bit `pos` (the bus bit, stuff bits skipped).
  int32_t ListIndex(int32_t pos) const { return view_ ? (*view_)[pos] : frameFirst_ + pos; }
  // Frame bits read through a view: the decoder reads only the listed bits of the frame
  // (list indexes, in order); null reads every bit of the frame.
  void ReadThrough(const std::vector<int32_t>* view) { view_ = view; }
  int32_t Readable() const { return view_ ? static_cast<int32_t>(view_->size()) : frameLength_; }

  const sSerialBit* bits_ = nullptr;
  int32_t count_ = 0;
  int32_t signalId_ = -1;
  cScopeSignal* signal_ = nullptr;
  int32_t frameLength_ = 0;
  int32_t frameFirst_ = 0;
  int32_t frameLast_ = 0;
  int32_t readPos_ = 0;

 private:
  // kFound: a frame with its start marker, for the pass to decode; kHandled: the frame began
  // before the record and was drawn (and decoded) here.
  enum class eFirstFrame { kNone, kFound, kHandled };
  eFirstFrame FindFirstFrame();
  bool NextFrame();
  void EndFrameAt(int32_t first);
  void DecodeFrame();
  // Span edges in time and in columns (clamped to the area; `clamped` tells whether it was).
  double LeftEdge(int32_t first) const;
  double RightEdge(int32_t last) const;
  int32_t EdgeToX(double edge, bool* clamped) const;
  cScopeGraphics* Graphics() const;
  cBaseDrawPrimitives& StartDrawing(cScopeGraphics& g) const;
  void Tick(cBaseDrawPrimitives& p, int32_t x) const;

  double screenStart_ = 0.0;
  double screenEnd_ = 0.0;
  double timePerPixel_ = 0.0;
  sScreenRect area_;
  int32_t baseLine_ = 0;
  int32_t bandBottom_ = 0;
  int32_t bandTop_ = 0;
  int32_t textTop_ = 0;
  int32_t charHeight_ = 0;
  cScopeGraphics* graphics_ = nullptr;
  const std::vector<int32_t>* view_ = nullptr;
};
