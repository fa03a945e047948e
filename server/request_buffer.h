// The input of the request loop: a stream buffer over the client's input that can look at a
// whole request before the command reads it. The loop marks the start of a request, scans it
// as JSON (scan_request), and rewinds: the command then reads the same characters. When the
// request was well formed, the command reads it as a text of its own: the input ends, for the
// command, where the request ends (an unquoted value cannot run into the next request), and
// when the command fails half-way the loop skips to the request's end, so that a request gets
// one reply and the next one is read from its own '{'.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

class request_buffer : public std::streambuf
{
public:
    explicit request_buffer(std::streambuf* source) : source(source) {}

    // From here on the characters read are kept, so that rewind can give them again.
    void mark();
    // Reads again from the mark; keeping stops.
    void rewind();
    // Number of characters read so far.
    std::uint64_t position() const;
    // Skips forward to the position; one already passed is left as it is.
    void skip_to(std::uint64_t target);
    // From here on the input ends at the position (not yet passed), until lift_limit.
    void limit_to(std::uint64_t end);
    // Lets reading go on past the limit; whether a read met it.
    bool lift_limit();

protected:
    int_type underflow() override;

private:
    std::streambuf* source;
    std::string data;           // characters taken from source; the get area lies over them
    std::uint64_t dropped = 0;  // characters read and dropped before data[0]
    bool keeping = false;
    bool limited = false;
    std::uint64_t limit = 0;
    bool met_limit = false;

    // Sets the get area over data from offset, up to the limit when there is one.
    void expose(std::size_t offset);
};

// Reads, from the current character, white space and one JSON value that must be an object.
// Strings may hold raw control characters and any escaped character (their content is judged
// by the reader), and the bare token Infinity counts as a number, as in the replies. True when
// the object closed well formed; false at the first character that breaks it, at the end of
// the input, or when the input fails. std::bad_alloc when the buffer has no room to keep what
// it read.
bool scan_request(std::streambuf& in);
