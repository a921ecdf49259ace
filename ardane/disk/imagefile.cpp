#include "disk/imagefile.h"

#include <utility>

#include "d88image.h"
#include "failure.h"
#include "host/files.h"
#include "sectorsource.h"
#include "shell/fileio.h"

namespace ardane {

namespace {

// The bytes of an open file by offset.
class FileBytes final : public d88::ByteSource {
public:
    explicit FileBytes(host::File file) : file(std::move(file)) {}

    std::size_t read(std::int64_t offset, std::span<std::uint8_t> to) override {
        if (offset < 0) return 0;
        return file.readAt(static_cast<std::uint64_t>(offset), to.data(), to.size()).value_or(0);
    }
    std::optional<std::uint64_t> size() const override { return file.size(); }

private:
    host::File file;
};

// The parts of the image at `path`, each opened from the file.
class FileOpener final : public ImageOpener {
public:
    explicit FileOpener(const std::string& path) : path(path) {}

    std::uint64_t size() override { return inputSize(path); }  // CommandFailure for what is no regular file

    std::unique_ptr<D88Container> container() override {
        auto image = std::make_unique<D88Image>();
        if (!image->open(path.c_str())) throw CommandFailure(systemFailure(path));
        return image;
    }

    std::unique_ptr<d88::ByteSource> bytes() override {
        std::optional<host::File> file = host::openInput(path.c_str());
        if (!file) throw CommandFailure(systemFailure(path));
        return std::make_unique<FileBytes>(std::move(*file));
    }

    std::unique_ptr<SectorReader> sectors(bool d88) override {
        std::unique_ptr<SectorSource> source = openSectorSource(path.c_str(), d88 ? ImageKind::D88 : ImageKind::Beta);
        if (!source && !d88) throw CommandFailure(systemFailure(path));
        return source;
    }

private:
    const std::string& path;
};

template <class T>
T valueOrThrow(Expected<T> result) {
    if (!result) throw CommandFailure(result.error());
    return std::move(result.value());
}

}  // namespace

std::unique_ptr<ImageReader> openImageFile(const std::string& path, std::optional<Layout> forced) {
    FileOpener opener(path);
    return valueOrThrow(openImage(opener, std::nullopt, forced, path));
}

std::unique_ptr<ImageReader> openImageFile(const std::string& path, const std::string& formatFrom, Layout layout) {
    FileOpener from(formatFrom);
    const ImageFormat format = valueOrThrow(imageFormat(from, formatFrom));
    FileOpener opener(path);
    return valueOrThrow(openImage(opener, format, layout, path));
}

bool isDiskImageFile(const std::string& path) {
    try {
        FileOpener opener(path);
        return imageFormat(opener, path).ok();
    } catch (const CommandFailure&) {
        return false;
    }
}

}  // namespace ardane
