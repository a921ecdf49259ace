// The author credit that ends both decompressors' banners.
#pragma once

namespace lzss {

constexpr char kAuthorCredit[] = "by the Ardane kit project";

}  // namespace lzss
