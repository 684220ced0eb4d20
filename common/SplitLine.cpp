// Line walker over CR LF separated text; every access searches from a position, no line index.
#include "SplitLine.h"

void SplitLine::SetMultilineText(const std::string& text) {
    text_ = text;
    eos_ = false;
    position_ = 1;
    lineStart_ = 0;
}

std::string SplitLine::LineFrom(std::size_t start) {
    std::size_t p = text_.find("\r\n", start);
    if (p == std::string::npos) {
        eos_ = true;
        return start < text_.size() ? text_.substr(start) : "";
    }
    return text_.substr(start, p - start);
}

std::string SplitLine::MoveNext() {
    std::size_t p = text_.find("\r\n", lineStart_);
    if (p == std::string::npos) return "";
    lineStart_ = p + 2;
    ++position_;
    return LineFrom(lineStart_);
}

std::string SplitLine::MovePrevious() {
    if (position_ <= 1) return LineFrom(lineStart_);
    // lineStart_ - 2 is the CR LF that ends the previous line; look for the CR LF before that one.
    std::size_t prevEnd = lineStart_ - 2;
    std::size_t start = 0;
    if (prevEnd >= 2) {
        std::size_t p = text_.rfind("\r\n", prevEnd - 1);
        if (p != std::string::npos && p + 2 <= prevEnd) start = p + 2;
    }
    lineStart_ = start;
    --position_;
    eos_ = false;
    return LineFrom(lineStart_);
}

std::string SplitLine::Currentline() { return LineFrom(lineStart_); }
std::string SplitLine::Nextline() { return MoveNext(); }
std::string SplitLine::PreviousLine() { return MovePrevious(); }

void SplitLine::SetCurrentPosition(int n) {
    while (position_ < n) {
        int before = position_;
        MoveNext();
        if (position_ == before) break;  // last line reached
    }
    while (position_ > n && position_ > 1) MovePrevious();
}
