// Walks a multi-line text (lines ended by CR LF) line by line, as the archive listings are read.
#pragma once

#include <string>

class SplitLine {
public:
    // Stores the text and resets the walk to line 1.
    void SetMultilineText(const std::string& text);
    const std::string& MultilineText() const { return text_; }

    // The current line.
    std::string Currentline();
    // Moves to the next line and returns it; on the last line returns "" and stays.
    std::string Nextline();
    // Moves to the previous line and returns it; on line 1 stays there.
    std::string PreviousLine();

    int CurrentPosition() const { return position_; }
    // Walks to line n; a line before the first or past the last stops at the first or last line.
    void SetCurrentPosition(int n);

    bool EOS() const { return eos_; }

private:
    std::string LineFrom(std::size_t start);
    std::string MoveNext();
    std::string MovePrevious();

    std::string text_;
    int position_ = 1;
    std::size_t lineStart_ = 0;  // byte offset of the current line
    bool eos_ = false;
};
