// The automation object as the application fills it: its screen members write GIF files of the
// captured screen, read back here with giflib.
#include "app/automation_wiring.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "platform/com/class_registry.h"
#include "platform/os/module.h"
#include "platform/os/vfs.h"
#include "services/com_intfc.h"
#include "services/uxtend_neighbours.h"
#include "testing/temp_root.h"

namespace automation_wiring_test {

using com::Variant;

// The capture is split at column 40. The test reads columns 5 and 75, so each sample lies well
// inside its half and a shift of a pixel or two at the split does not matter.
constexpr int32_t kCaptureWidth = 80, kCaptureHeight = 30;

// A screen of two halves: red on the left, blue on the right.
class cTwoColourScreen final : public cScreenImageNeighbours {
 public:
  int32_t Option(int32_t) override { return 0; }
  void SetOption(int32_t, int32_t) override {}
  // Fills the context with a known picture in place of a real capture. Bytes go in blue, green,
  // red order, the reverse of the RGB that ReadGifPicture returns, so a swapped channel shows as a
  // wrong colour in the test. Columns 0 to 39 are red, 40 to 79 blue.
  bool CaptureScreen(sCaptureContext& c, bool) override {
    c.Resize(kCaptureWidth, kCaptureHeight);
    for (int32_t y = 0; y < kCaptureHeight; ++y)
      for (int32_t x = 0; x < kCaptureWidth; ++x) {
        uint8_t* p = c.Pixel(x, y);
        const bool left = x < kCaptureWidth / 2;
        p[0] = left ? 0 : 255;  // blue
        p[1] = 0;
        p[2] = left ? 255 : 0;  // red
      }
    return true;
  }
  std::string SetupInformation() override { return std::string(); }
};

struct sGifPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The first image of a GIF file, as RGB bytes; empty when giflib cannot read it.
sGifPicture ReadGifPicture(const std::string& instrumentPath) {
  sGifPicture out;
  int error = 0;
  // giflib opens files of the host, so the instrument's path is translated first.
  GifFileType* gif = DGifOpenFileName(plat::vfs::ToHostPath(instrumentPath).c_str(), &error);
  if (!gif) return out;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour map takes precedence over the file's global one. With neither, the
    // loop below does not run: rgb stays empty although width and height are set.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    out.width = image.ImageDesc.Width;
    out.height = image.ImageDesc.Height;
    for (int i = 0; map && i < out.width * out.height; ++i) {
      const GifColorType& c = map->Colors[image.RasterBits[i]];
      out.rgb.insert(out.rgb.end(), {c.Red, c.Green, c.Blue});
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

class AutomationWiring : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    InstallScreenImageNeighbours(std::make_unique<cTwoColourScreen>());
    RegisterImageConverter();
    InitUserMessages();
    InstallAutomationContracts();
    RegisterComIntfcFactory();
    void* out = nullptr;
    ASSERT_EQ(com::CoCreateInstance(kComIntfcProgId, com::IID_IDispatch, &out), com::S_OK);
    app_ = static_cast<com::IDispatch*>(out);
    plat::vfs::CreateDirectories("C:\\scope\\web");
  }
  // Gives back the object's reference first, then takes out the process-wide registrations, which
  // would otherwise outlive this fixture and reach later tests.
  void TearDown() override {
    if (app_) app_->Release();
    RevokeComIntfcFactory();
    InstallComIntfcNeighbours(nullptr);
    InstallUxtendNeighbours(nullptr);
    InstallScreenImageNeighbours(nullptr);
    plat::module::Unregister("GFFLib.dll");
  }
  // Uses EXPECT because gtest's ASSERT macros cannot return from a function with a value: a failed
  // call is reported under its name and the test goes on with the result as it stands.
  Variant Call(const char* name, std::vector<Variant> args) {
    Variant r;
    EXPECT_EQ(com::InvokeByName(app_, name, std::move(args), &r), com::S_OK) << name;
    return r;
  }
  com::IDispatch* app_ = nullptr;
};

TEST_F(AutomationWiring, TheScreenMembersWriteGifsOfTheCapturedScreen) {
  // Passed by reference below, so these are named, non-const strings that live through the calls.
  std::string screen = "C:\\scope\\web\\screen.gif";
  std::string byDefault = "C:\\scope\\web\\default.gif";
  ASSERT_EQ(Call("SaveScreen", {Variant::StrRef(&screen), Variant::I2(0)}).i4, 0);
  ASSERT_EQ(Call("SaveScreenDefault", {Variant::StrRef(&byDefault)}).i4, 0);
  const std::string image = Call("SaveImage", {}).bstr;
  ASSERT_FALSE(image.empty());
  const std::string imageFile = "C:\\scope\\web" + std::string(image.begin(), image.end());
  for (const std::string& path : {screen, byDefault, imageFile}) {
    std::string instrumentPath = path;
    for (char& c : instrumentPath)
      if (c == '/') c = '\\';
    const sGifPicture gif = ReadGifPicture(instrumentPath);
    // The file image is 640 wide with the picture at its left; red left, blue right of it.
    ASSERT_EQ(gif.width, 640) << path;
    ASSERT_GE(gif.height, kCaptureHeight) << path;
    // Counted from the bottom edge: 15 rows up is the middle of a 30-row picture standing there,
    // whatever lies above it. The height check before keeps y at 15 or more.
    const int y = gif.height - kCaptureHeight / 2;
    // Three bytes a pixel, 640 pixels a row: column 5 of row 15 starts at byte (15 * 640 + 5) * 3
    // = 28815.
    const auto at = [&](int x) { return gif.rgb.begin() + (static_cast<ptrdiff_t>(y) * 640 + x) * 3; };
    EXPECT_EQ(std::vector<uint8_t>(at(5), at(5) + 3), (std::vector<uint8_t>{255, 0, 0})) << path;
    EXPECT_EQ(std::vector<uint8_t>(at(kCaptureWidth - 5), at(kCaptureWidth - 5) + 3),
              (std::vector<uint8_t>{0, 0, 255}))
        << path;
  }
}

}  // namespace automation_wiring_test
