#include "console_pause.h"

#include <iostream>
#include <streambuf>

#include <emscripten.h>

// Compiled to WebAssembly, the program has no console of its own: its host
// lends it one, as `Module.console` (under node, src/web/node_console.js;
// in a page, the page's terminal).  The host reads a line as a terminal
// does, writes bytes as they are, and holds the console until a key.  A
// page cannot block, so its reads and its pause return promises, and the
// program waits for them through Asyncify, which unwinds the program's
// stack into the page's event loop and winds it back when the promise
// settles.

// The bodies are JavaScript, which clang-format would take for C++.
// clang-format off

// Reads at most `size` bytes, a line at most; 0 is the end of input.
EM_ASYNC_JS(int, console_read, (char* buffer, int size), {
    const bytes = await Module.console.read(size);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, console_write, (const char* bytes, int size), {
    Module.console.write(HEAPU8.slice(bytes, bytes + size));
});

// Shows `text` and waits for a key where someone is there to press one.
EM_ASYNC_JS(void, console_pause, (const char* text), {
    await Module.console.pause(UTF8ToString(text));
});

// clang-format on

namespace {

// The standard streams on the host's console: a line in, the bytes out
// as they come.  std::cout stays tied to std::cin, so the prompt is written
// before the read waits.
class ConsoleInput : public std::streambuf {
    char line_[4096];

    int_type underflow() override
    {
        const int count = console_read(line_, static_cast<int>(sizeof line_));
        if (count <= 0)
            return traits_type::eof();
        setg(line_, line_, line_ + count);
        return traits_type::to_int_type(line_[0]);
    }
};

class ConsoleOutput : public std::streambuf {
    char pending_[4096];

    void send()
    {
        if (pptr() > pbase())
            console_write(pbase(), static_cast<int>(pptr() - pbase()));
        setp(pending_, pending_ + sizeof pending_);
    }

    int_type overflow(int_type c) override
    {
        send();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        send();
        return 0;
    }

  public:
    ConsoleOutput()
    {
        setp(pending_, pending_ + sizeof pending_);
    }
};

ConsoleInput input;
ConsoleOutput output;

} // namespace

void set_up_process()
{
    std::cin.rdbuf(&input);
    std::cout.rdbuf(&output);
}

void hold_console()
{
    console_pause("Press any key to continue . . . ");
}
