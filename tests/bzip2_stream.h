#ifndef UNITNAMES_TESTS_BZIP2_STREAM_H_
#define UNITNAMES_TESTS_BZIP2_STREAM_H_

#include <cstdint>
#include <string>

namespace unitnames::testing {

// `data` compressed by libbzip2 into a stream of one block.
std::string bzip2Compressed(const std::string& data);

// The bzip2 stream `stream`, of one block, with its list of Huffman table
// selectors lengthened to `selectors` entries (at most 32767, the field's
// 15 bits), each added one coded 0. The block decodes as before
// where a decoder ignores the selectors that it never uses; bzip2 before
// 1.0.7 wrote them past the end of its array of 18002 (CVE-2019-12900).
// Returns "" when the stream is not one it can rewrite.
std::string withSelectors(const std::string& stream, uint32_t selectors);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_BZIP2_STREAM_H_
