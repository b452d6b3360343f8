#pragma once
// CDib: one bitmap of the converter, loaded from a BMP file as a 1-bit image
// (BmpReader), and optionally a copy turned by 90 degrees for turned layouts.
//
// Which bits are printed dots is a process-wide polarity that every successful
// Load sets from the image it loaded: 1 when a set bit prints, 0 when a clear bit
// prints (held in the converter's process state, core/ConverterState.h). The bitmap
// converters read it, so they convert the image loaded last.
#include "bitmap/BmpReader.h"

#include "platform/text/IniFile.h"

#include <cstdint>
#include <memory>
#include <string>

class CDib {
public:
    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Loads `path` as a 1-bit image and sets the polarity. False, with the previous
    // image (if any) dropped, when the file cannot be read or is not a bitmap that
    // can be loaded; MemoryError when memory runs out.
    virtual bool Load(const std::u16string& path);
    // The same, keeping only the `keep` part of the image (Width and Height are
    // then those of the part). With `scan`, the file's bytes are fed to it as well
    // when they are all of the file (*fedWhole then says so).
    bool Load(const std::u16string& path, BmpRegion keep, platform::OneProfileStringScan* scan = nullptr,
              bool* fedWhole = nullptr);

    // The loaded image (empty before a successful Load).
    const MonoImage& Image() const { return image_; }
    int32_t Width() const { return image_.width; }
    int32_t Height() const { return image_.height; }
    // Why the last Load failed (Ok after a successful one).
    BmpStatus LastStatus() const { return status_; }

    // Builds the turned copy (width and height exchanged; the copy's pixel
    // (i, W - 1 - j) is the image's pixel (j, i)), replacing an earlier one, and
    // returns it. MemoryError when memory runs out.
    const MonoImage& MakeRotated();
    // The turned copy, null until MakeRotated.
    const MonoImage* Rotated() const { return rotated_.get(); }

    // The bit copy of MakeRotated between bottom-up 1-bit images: `destination`
    // (stride for a width of `height`, `width` rows) is cleared, then bit i of its
    // memory row j is set when bit j of source memory row height - 1 - i is set.
    static void Transpose(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination);

    // The process-wide polarity (0 until the first Load).
    static int Polarity();

private:
    MonoImage image_;
    std::unique_ptr<MonoImage> rotated_;
    BmpStatus status_ = BmpStatus::Ok;
};
