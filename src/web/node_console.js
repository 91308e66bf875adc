// The console that node lends the program: its standard input and output
// as they are, read and written as a C program's would be, byte for byte.
// The program ends node with its own exit status.
Module.onRuntimeInitialized = function () {
    Module.ccall("main", "number", [], [], {async: true}).then(status => process.exit(status));
};

Module.console = (function () {
    const fs = require("fs");
    const tty = require("tty");

    // A descriptor left non-blocking by whoever handed it over answers
    // EAGAIN instead of waiting: the call is tried again a moment later.
    const moment = new Int32Array(new SharedArrayBuffer(4));
    function blocking(call) {
        for (;;) {
            try {
                return call();
            } catch (error) {
                if (error.code !== "EAGAIN")
                    throw error;
                Atomics.wait(moment, 0, 0, 10);
            }
        }
    }

    return {
        // A read that fails is the end of input, as for the program's
        // streams.
        read(size) {
            const buffer = Buffer.alloc(size);
            try {
                return buffer.subarray(0, blocking(() => fs.readSync(0, buffer, 0, size, null)));
            } catch (error) {
                return buffer.subarray(0, 0);
            }
        },
        // A write that fails (a reader gone, a full disk) is ignored.
        write(bytes) {
            try {
                for (let done = 0; done < bytes.length;)
                    done += blocking(() => fs.writeSync(1, bytes, done, bytes.length - done));
            } catch (error) {
            }
        },
        // On a terminal: the text on it, whatever output goes to, and one
        // key read raw.  With input from a pipe or a file nobody is there
        // to press one, and a script must never hang here.
        pause(text) {
            if (!tty.isatty(0))
                return;
            let terminal;
            try {
                terminal = fs.openSync("/dev/tty", "w");
            } catch (error) {
                return;
            }
            process.stdin.setRawMode(true);
            try {
                fs.writeSync(terminal, text);
                blocking(() => fs.readSync(0, Buffer.alloc(64), 0, 64, null));
            } catch (error) {
            }
            process.stdin.setRawMode(false);
            try {
                fs.writeSync(terminal, "\n");
            } catch (error) {
            }
            fs.closeSync(terminal);
        },
    };
})();
