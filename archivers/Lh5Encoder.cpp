// -lh5- compressor: hash-chain match search, price-driven optimal parsing, static Huffman blocks.
#include "Lh5Encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace arc {
namespace {

constexpr int kWindow = 8192;     // -lh5- dictionary
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1;  // literals and lengths: 510 symbols
constexpr int kNP = 14;           // position classes 0..13 (distance - 1 < 8192)
constexpr int kNT = 19;           // symbols of the tree that codes the literal/length tree
constexpr int kCBit = 9, kPBit = 4, kTBit = 5;
constexpr int kMaxCodeLen = 16;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 16;   // candidates looked at per position
constexpr int kNiceLength = 128;  // a match this long is taken at once
constexpr int kRounds = 1;        // optimal parses, each priced from the previous parse
constexpr int kSegment = 16384;   // input bytes per Huffman block (fewer than 65536 codes)

struct Token {
    std::uint16_t len;   // 0 = literal
    std::uint16_t value; // literal byte or distance (1..8192)
};

struct Match {
    std::uint16_t len;
    std::uint16_t dist;
};

int PositionClass(unsigned p) {  // number of significant bits of distance - 1
    return static_cast<int>(std::bit_width(p));
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(int count, std::uint32_t value) {  // count <= 32
        acc_ = (acc_ << count) | (value & ((count == 32) ? 0xFFFFFFFFu : ((1u << count) - 1)));
        filled_ += count;
        while (filled_ >= 8) {
            filled_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> filled_));
        }
    }
    void Flush() {
        if (filled_) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - filled_)));
        acc_ = 0;
        filled_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int filled_ = 0;
};

}  // namespace

// Lengths of a complete prefix code no longer than kMaxCodeLen; a lone symbol gets length 0
// (the format writes one-symbol trees in a short form whose codes take no bits).
void BuildLengths(const std::uint32_t* freq, int n, std::uint8_t* len) {
    std::fill(len, len + n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i]) used.push_back(i);
    if (used.size() < 2) return;

    // Plain Huffman tree by the two-queue method: leaves sorted by count, inner nodes in order made.
    std::vector<int> leaves = used;
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    std::vector<int> parent(2 * n, -1);
    std::vector<std::uint64_t> weight(2 * n, 0);
    for (int s : used) weight[s] = freq[s];
    std::size_t li = 0;
    int ni = n, next = n;
    auto take = [&]() {
        if (li < leaves.size() && (ni == next || weight[leaves[li]] <= weight[ni])) return leaves[li++];
        return ni++;
    };
    for (std::size_t k = 1; k < used.size(); ++k) {
        int a = take();
        int b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    std::array<int, 64> count{};
    std::vector<int> depth(used.size());
    for (std::size_t k = 0; k < used.size(); ++k) {
        int d = 0;
        for (int v = used[k]; parent[v] != -1; v = parent[v]) ++d;
        depth[k] = d;
        ++count[std::min(d, kMaxCodeLen)];
    }
    // Too-long codes were cut to kMaxCodeLen, which over-fills the code by kraft - full units of
    // 2^-kMaxCodeLen. Each step moves a shorter leaf one level down with a cut leaf as its
    // brother, taking away exactly one unit, until the code is complete again.
    const std::uint64_t full = std::uint64_t{1} << kMaxCodeLen;
    std::uint64_t kraft = 0;
    for (int bits = 1; bits <= kMaxCodeLen; ++bits)
        kraft += static_cast<std::uint64_t>(count[bits]) << (kMaxCodeLen - bits);
    for (; kraft > full; --kraft) {
        int bits = kMaxCodeLen - 1;
        while (count[bits] == 0) --bits;
        --count[bits];
        count[bits + 1] += 2;
        --count[kMaxCodeLen];
    }
    // Hand out the lengths: shortest to the most frequent symbols.
    std::vector<int> order = used;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    std::size_t k = 0;
    for (int bits = 1; bits <= kMaxCodeLen; ++bits)
        for (int c = 0; c < count[bits]; ++c) len[order[k++]] = static_cast<std::uint8_t>(bits);
}

namespace {

void MakeCodes(const std::uint8_t* len, int n, std::uint16_t* code) {
    std::array<std::uint32_t, kMaxCodeLen + 2> count{}, start{};
    for (int i = 0; i < n; ++i) ++count[len[i]];
    count[0] = 0;
    for (int i = 1; i <= kMaxCodeLen; ++i) start[i + 1] = (start[i] + count[i]) << 1;
    for (int i = 0; i < n; ++i) code[i] = len[i] ? static_cast<std::uint16_t>(start[len[i]]++) : 0;
}

struct Tree {
    int n = 0;
    std::array<std::uint32_t, kNC> freq{};
    std::array<std::uint8_t, kNC> len{};
    std::array<std::uint16_t, kNC> code{};
    int single = -1;  // the only used symbol, or -1

    void Build() {
        BuildLengths(freq.data(), n, len.data());
        MakeCodes(len.data(), n, code.data());
        int used = 0;
        single = -1;
        for (int i = 0; i < n; ++i)
            if (freq[i]) {
                ++used;
                single = i;
            }
        if (used > 1) single = -1;
        if (used == 0) single = 0;
    }
    void Put(BitWriter& bw, int sym) const {
        if (len[sym]) bw.Put(len[sym], code[sym]);
    }
};

// Length form shared by the position tree and the tree of the literal/length code lengths.
template <typename Sink>
void WritePtLen(const Tree& t, int nbits, int special, Sink&& put) {
    int n = t.n;
    while (n > 0 && t.len[n - 1] == 0) --n;
    put(nbits, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
        int k = t.len[i++];
        if (k <= 6)
            put(3, static_cast<std::uint32_t>(k));
        else
            put(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            while (i < 6 && i < n && t.len[i] == 0) ++i;
            put(2, static_cast<std::uint32_t>(i - 3));
        }
    }
}

// Walks the literal/length code lengths in their run-length form, calling
// sym(t) for each tree symbol and extra(bits, value) for the bits after it.
template <typename Sym, typename Extra>
void WalkCLen(const Tree& c, Sym&& sym, Extra&& extra) {
    int n = kNC;
    while (n > 0 && c.len[n - 1] == 0) --n;
    extra(kCBit, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
        int k = c.len[i++];
        if (k == 0) {
            int run = 1;
            while (i < n && c.len[i] == 0) {
                ++i;
                ++run;
            }
            if (run <= 2) {
                for (int r = 0; r < run; ++r) sym(0);
            } else if (run <= 18) {
                sym(1);
                extra(4, static_cast<std::uint32_t>(run - 3));
            } else if (run == 19) {
                sym(0);
                sym(1);
                extra(4, 15);
            } else {
                sym(2);
                extra(kCBit, static_cast<std::uint32_t>(run - 20));
            }
        } else {
            sym(k + 2);
        }
    }
}

struct Block {
    Tree c, p, t;
    Block() {
        c.n = kNC;
        p.n = kNP;
        t.n = kNT;
    }
};

void CountFrequencies(const std::vector<Token>& tokens, Block& b) {
    for (const Token& tk : tokens) {
        if (tk.len == 0) {
            ++b.c.freq[tk.value];
        } else {
            ++b.c.freq[256 + tk.len - kMinMatch];
            ++b.p.freq[PositionClass(tk.value - 1u)];
        }
    }
}

void CountTokens(const std::vector<Token>& tokens, Block& b) {
    CountFrequencies(tokens, b);
    b.c.Build();
    b.p.Build();
    if (b.c.single < 0) {
        WalkCLen(b.c, [&](int s) { ++b.t.freq[s]; }, [](int, std::uint32_t) {});
        b.t.Build();
    }
}

template <typename Sink>
void WriteBlock(const std::vector<Token>& tokens, const Block& b, Sink&& put, BitWriter* bw) {
    put(16, static_cast<std::uint32_t>(tokens.size()));
    if (b.c.single >= 0) {
        put(kTBit, 0);
        put(kTBit, 0);
        put(kCBit, 0);
        put(kCBit, static_cast<std::uint32_t>(b.c.single));
    } else {
        if (b.t.single >= 0) {
            put(kTBit, 0);
            put(kTBit, static_cast<std::uint32_t>(b.t.single));
        } else {
            WritePtLen(b.t, kTBit, 3, put);
        }
        WalkCLen(b.c, [&](int s) { if (b.t.len[s]) put(b.t.len[s], b.t.code[s]); }, put);
    }
    if (b.p.single >= 0) {
        put(kPBit, 0);
        put(kPBit, static_cast<std::uint32_t>(b.p.single));
    } else {
        WritePtLen(b.p, kPBit, -1, put);
    }
    if (!bw) {  // counting only: add the codes' lengths
        std::uint64_t bits = 0;
        for (const Token& tk : tokens) {
            if (tk.len == 0) {
                bits += b.c.len[tk.value];
            } else {
                bits += b.c.len[256 + tk.len - kMinMatch];
                int pc = PositionClass(tk.value - 1u);
                bits += b.p.len[pc] + (pc > 1 ? pc - 1 : 0);
            }
        }
        put(static_cast<int>(bits), 0);  // the counting sink only adds the width
        return;
    }
    for (const Token& tk : tokens) {
        if (tk.len == 0) {
            b.c.Put(*bw, tk.value);
        } else {
            b.c.Put(*bw, 256 + tk.len - kMinMatch);
            unsigned pv = tk.value - 1u;
            int pc = PositionClass(pv);
            b.p.Put(*bw, pc);
            if (pc > 1) bw->Put(pc - 1, pv & ((1u << (pc - 1)) - 1));
        }
    }
}

std::uint64_t BlockBits(const std::vector<Token>& tokens, const Block& b) {
    std::uint64_t bits = 0;
    WriteBlock(tokens, b, [&](int n, std::uint32_t) { bits += static_cast<unsigned>(n); }, nullptr);
    return bits;
}

// Prices in 1/16 bit, estimated from the symbol counts of an earlier parse.
struct Prices {
    std::array<std::uint32_t, kNC> c{};
    std::array<std::uint32_t, kNP> p{};

    static void Fill(const std::uint32_t* freq, int n, std::uint32_t* out) {
        double total = 0;
        for (int i = 0; i < n; ++i) total += freq[i];
        if (total < 1) total = 1;
        for (int i = 0; i < n; ++i) {
            double bits = freq[i] ? std::log2(total / freq[i]) : std::log2(total) + 4.0;
            bits = std::clamp(bits, 1.0, 18.0);
            out[i] = static_cast<std::uint32_t>(bits * 16.0 + 0.5);
        }
    }
    std::uint32_t Literal(std::uint8_t v) const { return c[v]; }
    std::uint32_t MatchPrice(int len, int dist) const {
        int pc = PositionClass(static_cast<unsigned>(dist - 1));
        return c[256 + len - kMinMatch] + p[pc] + static_cast<std::uint32_t>(pc > 1 ? (pc - 1) * 16 : 0);
    }
};

class Compressor {
public:
    explicit Compressor(std::span<const std::uint8_t> data)
        : data_(data), prev_(data.size(), -1) {
        // A table sized to the input: small files (the usual case) do not pay for a big one.
        while (hashBits_ < kHashBits && (std::size_t{1} << hashBits_) < data.size()) ++hashBits_;
        head_.assign(std::size_t{1} << hashBits_, -1);
    }

    std::vector<std::uint8_t> Run() {
        std::vector<std::uint8_t> out;
        BitWriter bw(out);
        for (std::size_t start = 0, end = 0; start < data_.size(); start = end) {
            end = std::min(data_.size(), start + kSegment);
            // A member never ends in a tiny block: libarchive's reader rejects some of them, so a short
            // tail joins the block before it (still far below the format's 65535 codes per block).
            if (data_.size() - end < kSegment / 2) end = data_.size();
            CollectMatches(start, end);
            EncodeSegment(start, end, bw);
        }
        bw.Flush();
        return out;
    }

private:
    std::uint32_t Hash(std::size_t pos) const {
        std::uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
        return (v * 2654435761u) >> (32 - hashBits_);
    }

    void Insert(std::size_t pos) {
        if (pos + kMinMatch > data_.size()) return;
        std::uint32_t h = Hash(pos);
        prev_[pos] = head_[h];
        head_[h] = static_cast<std::int32_t>(pos);
    }

    // Matches at every position of [start, end), each list by growing length; a position
    // inside a match of kNiceLength or more gets no list (the parse jumps over it).
    void CollectMatches(std::size_t start, std::size_t end) {
        offsets_.assign(end - start + 1, 0);
        matches_.clear();
        std::size_t skipUntil = start;
        for (std::size_t pos = start; pos < end; ++pos) {
            offsets_[pos - start] = static_cast<std::uint32_t>(matches_.size());
            if (pos >= skipUntil) {
                int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, end - pos));
                int best = Search(pos, limit);
                if (best >= kNiceLength || (best >= kMinMatch && best == limit)) skipUntil = pos + best;
            }
            Insert(pos);
        }
        offsets_[end - start] = static_cast<std::uint32_t>(matches_.size());
    }

    int Search(std::size_t pos, int limit) {
        if (limit < kMinMatch || pos + kMinMatch > data_.size()) return 0;
        const std::uint8_t* cur = data_.data() + pos;
        int best = kMinMatch - 1;
        int depth = kChainDepth;
        for (std::int32_t cand = head_[Hash(pos)]; cand >= 0 && depth-- > 0; cand = prev_[cand]) {
            std::size_t dist = pos - static_cast<std::size_t>(cand);
            if (dist > kWindow) break;
            const std::uint8_t* ref = data_.data() + cand;
            if (ref[best] != cur[best] || ref[0] != cur[0] || ref[1] != cur[1]) continue;
            int len = 0;
            while (len < limit && ref[len] == cur[len]) ++len;
            if (len > best) {
                best = len;
                matches_.push_back({static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)});
                if (len == limit) break;
            }
        }
        return best >= kMinMatch ? best : 0;
    }

    std::span<const Match> MatchesAt(std::size_t rel) const {
        return {matches_.data() + offsets_[rel], matches_.data() + offsets_[rel + 1]};
    }

    // One-step lazy parse: the starting point whose statistics drive the optimal parse.
    std::vector<Token> LazyParse(std::size_t start, std::size_t end) const {
        std::vector<Token> tokens;
        std::size_t n = end - start;
        std::size_t i = 0;
        while (i < n) {
            auto m = MatchesAt(i);
            Match best = m.empty() ? Match{0, 0} : m.back();
            if (best.len >= kMinMatch && i + 1 < n) {
                auto m2 = MatchesAt(i + 1);
                if (!m2.empty() && m2.back().len > best.len && best.len < kNiceLength) {
                    tokens.push_back({0, data_[start + i]});
                    ++i;
                    continue;
                }
            }
            if (best.len >= kMinMatch) {
                tokens.push_back({best.len, best.dist});
                i += best.len;
            } else {
                tokens.push_back({0, data_[start + i]});
                ++i;
            }
        }
        return tokens;
    }

    std::vector<Token> OptimalParse(std::size_t start, std::size_t end, const Prices& prices) {
        std::size_t n = end - start;
        constexpr std::uint32_t kInf = std::numeric_limits<std::uint32_t>::max();
        cost_.assign(n + 1, kInf);
        from_.assign(n + 1, Token{0, 0});
        cost_[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (cost_[i] == kInf) continue;
            std::uint32_t base = cost_[i];
            std::uint32_t lit = base + prices.Literal(data_[start + i]);
            if (lit < cost_[i + 1]) {
                cost_[i + 1] = lit;
                from_[i + 1] = {0, data_[start + i]};
            }
            auto m = MatchesAt(i);
            if (m.empty()) continue;
            if (m.back().len >= kNiceLength) {  // long run: take the whole match
                const Match& big = m.back();
                std::uint32_t c = base + prices.MatchPrice(big.len, big.dist);
                if (c < cost_[i + big.len]) {
                    cost_[i + big.len] = c;
                    from_[i + big.len] = {big.len, big.dist};
                }
                continue;
            }
            int prevLen = kMinMatch - 1;
            for (const Match& mt : m) {
                for (int len = prevLen + 1; len <= mt.len; ++len) {
                    std::uint32_t c = base + prices.MatchPrice(len, mt.dist);
                    if (c < cost_[i + len]) {
                        cost_[i + len] = c;
                        from_[i + len] = {static_cast<std::uint16_t>(len), mt.dist};
                    }
                }
                prevLen = mt.len;
            }
        }
        std::vector<Token> tokens;
        for (std::size_t i = n; i > 0;) {
            Token t = from_[i];
            tokens.push_back(t);
            i -= t.len ? t.len : 1;
        }
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

    void EncodeSegment(std::size_t start, std::size_t end, BitWriter& bw) {
        std::vector<Token> best = LazyParse(start, end);
        Block bestBlock;
        CountFrequencies(best, bestBlock);
        std::uint64_t bestBits = std::numeric_limits<std::uint64_t>::max();  // the lazy parse only seeds the prices
        Block statsFrom = bestBlock;
        for (int round = 0; round < kRounds; ++round) {
            Prices prices;
            Prices::Fill(statsFrom.c.freq.data(), kNC, prices.c.data());
            Prices::Fill(statsFrom.p.freq.data(), kNP, prices.p.data());
            std::vector<Token> tokens = OptimalParse(start, end, prices);
            Block block;
            CountTokens(tokens, block);
            std::uint64_t bits = BlockBits(tokens, block);
            statsFrom = block;
            if (bits < bestBits) {
                bestBits = bits;
                best = std::move(tokens);
                bestBlock = block;
            }
        }
        WriteBlock(best, bestBlock, [&](int n, std::uint32_t v) { bw.Put(n, v); }, &bw);
    }

    std::span<const std::uint8_t> data_;
    int hashBits_ = 10;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
    std::vector<std::uint32_t> offsets_;
    std::vector<Match> matches_;
    std::vector<std::uint32_t> cost_;
    std::vector<Token> from_;
};

}  // namespace

std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    return Compressor(data).Run();
}

}  // namespace arc
