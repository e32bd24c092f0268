/*
 * Decodes image bytes into a memory surface in the pixel format the caller asks for, and saves
 * views as DDS or PNG. Load hands the bytes first to the optional JPEG 2000 codec; when that codec
 * is absent or says the bytes are not JPEG 2000, Decode sniffs the signature and calls one
 * codec-layer decoder. Deliver then gives the result in the requested format, by swapping,
 * relabelling or converting. Save brings any view to A8R8G8B8 before one of the two writers runs.
 */
#include "shell/images/ImageLoaderDX.h"

#include <cstdio>

#include "shell/images/ImageLoaderGDI.h"
#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/codecs/ImageCodec.h"
#include "shell/codecs/Jpeg2000Codec.h"

namespace pf {

namespace {

// The layout a decoder writes for a requested format; the rest is converted afterwards.
DecodeOrder OrderFor(PixelFormat format) {
    // A8B8G8R8 is decoded straight in RGBA byte order. Every other format is decoded as BGRA, and
    // Deliver converts it afterwards when it differs.
    return format == PixelFormat::A8B8G8R8 ? DecodeOrder::RGBA : DecodeOrder::BGRA;
}

bool Decode(const uint8_t* bytes, size_t size, MemorySurface& out, PixelFormat format, FormatChecksums checksums) {
    const DecodeOrder order = OrderFor(format);
    // JPEG 2000 bytes reach this switch only when Load had no codec or the codec did not take
    // them. They fail here with one log line.
    switch (SniffImage(bytes, size)) {
    case ImageKind::Png: return DecodePng(bytes, size, out, order, checksums);
    case ImageKind::Jpeg: return DecodeJpeg(bytes, size, out, order);
    case ImageKind::Jpeg2000:
        DebugStream() << "Image: no JPEG 2000 decoder is installed";
        return false;
    case ImageKind::Pnm: return DecodePnm(bytes, size, out, order);
    case ImageKind::Dds: return DecodeDds(bytes, size, out, order);
    case ImageKind::Bmp:
        // Run-length BMPs have their own decoder. Other BMPs, and anything without a known
        // signature, go to the generic decoder.
        if (IsRunLengthBmp(bytes, size)) return DecodeBmpRle(bytes, size, out, order);
        return DecodeStb(bytes, size, out, order);
    default: return DecodeStb(bytes, size, out, order);  // TGA (no signature)
    }
}

// Gives out the decoded pixels in the format asked for.
bool Deliver(MemorySurface& decoded, MemorySurface& out, PixelFormat format) {
    // With matching formats no pixels are copied: out takes the decoded buffer, and out's old
    // pixels leave with the local surface.
    if (format == decoded.GetFormat()) {
        out.Swap(decoded);
        return true;
    }
    PixelView src = decoded.GetView();
    // Asking for X8R8G8B8 from an A8R8G8B8 decode only changes the label on a copy of the same
    // bytes.
    if (format == PixelFormat::X8R8G8B8 && src.format == PixelFormat::A8R8G8B8) {
        // The same bytes; the fourth carries nothing.
        src.format = PixelFormat::X8R8G8B8;
        MemorySurface relabelled(src);
        out.Swap(relabelled);
        return true;
    }
    MemorySurface converted;
    converted.Init(src.width, src.height, BytesPerPixel(format), format);
    PixelView dst = converted.GetView();
    // Only these formats are converted. Any other, such as L8, is logged and fails, and out keeps
    // what it held.
    switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::A8B8G8R8:
    case PixelFormat::B8G8R8:
    case PixelFormat::R5G6B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::R4G4B4A4:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::R5G5B5A1: ConvertView(src, dst); break;
    default:
        DebugStream() << "Image: cannot decode into the pixel format " << int(format);
        return false;
    }
    out.Swap(converted);
    return true;
}

}  // namespace

ImageLoaderDX::ImageLoaderDX() : codec_(Jpeg2000Codec::Open()) {}

ImageLoaderDX::~ImageLoaderDX() = default;

bool ImageLoaderDX::HasJpeg2000() const { return codec_ != nullptr; }

bool ImageLoaderDX::Load(MemorySurface& out, const void* data, int size, PixelFormat format,
                         FormatChecksums checksums) {
    // Default is replaced here, so Decode and Deliver never see it.
    if (format == PixelFormat::Default) format = PixelFormat::A8R8G8B8;
    if (!data || size <= 0) {
        DebugStream() << "Image: no image data";
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t length = size_t(size);

    // A Failed result ends the load without trying other decoders. NotJpeg2000 falls through to
    // the signature sniffing.
    if (codec_) {
        Jpeg2000Codec::Image image;
        switch (codec_->Decode(bytes, length, image)) {
        case Jpeg2000Codec::Result::Failed: return false;
        case Jpeg2000Codec::Result::Ok: {
            // The codec's pixels are viewed as L8 for one component and A8R8G8B8 otherwise. They
            // are then brought into an A8R8G8B8 surface before Deliver converts them again if
            // needed.
            const PixelFormat source = image.components == 1 ? PixelFormat::L8 : PixelFormat::A8R8G8B8;
            PixelView src;
            // One byte a pixel for grey, four otherwise: from the component count.
            src.Set(image.width, image.height, image.components == 1 ? 1 : 4, image.pitch, source,
                    image.pixels.data());
            MemorySurface decoded;
            decoded.Init(image.width, image.height, 4, PixelFormat::A8R8G8B8);
            PixelView argb = decoded.GetView();
            CopyOrConvertView(src, argb);
            return Deliver(decoded, out, format);
        }
        case Jpeg2000Codec::Result::NotJpeg2000: break;
        }
    }

    MemorySurface decoded;
    if (!Decode(bytes, length, decoded, format, checksums)) return false;
    return Deliver(decoded, out, format);
}

bool ImageLoaderDX::Save(const wchar_t* path, int fileType, const PixelView& image) {
    if (!path || !image.data || image.width <= 0 || image.height <= 0) {
        DebugStream() << "Image: nothing to save";
        return false;
    }
    // Both writers take A8R8G8B8.
    MemorySurface converted;
    PixelView argb = image;
    // A four-byte A8R8G8B8 view is written as it is. Any other view is first converted into a
    // temporary surface that lives until the writer returns.
    if (image.format != PixelFormat::A8R8G8B8 || image.bytesPerPixel != 4) {
        converted.Init(image.width, image.height, 4, PixelFormat::A8R8G8B8);
        argb = converted.GetView();
        if (image.format == PixelFormat::X8R8G8B8) {
            // The fourth byte carries nothing: the saved image is opaque.
            PixelView src = image;
            src.format = PixelFormat::A8R8G8B8;
            CopyView(src, argb);
            FillAlpha(argb, 255);
        } else {
            ConvertView(image, argb);
        }
    }
    // Any fileType other than 3 goes to the PNG writer, which does not look at the value.
    if (fileType == 3) return SaveDds(ToUtf8(path), argb);
    ImageLoaderGDI png;
    return png.Save(path, fileType, argb);
}

}  // namespace pf
