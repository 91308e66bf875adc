// The page's console: a terminal drawn by xterm.js, with a line editor as a
// terminal has, lent to each run of the program as its Module.console.
"use strict";
(function () {
    const status = document.getElementById("status");
    const end = document.getElementById("end");
    const again = document.getElementById("again");
    // Screen-reader mode keeps what the terminal shows as text that a
    // screen reader reads out as it comes.
    const terminal = new Terminal({
        screenReaderMode: true,
        convertEol: true,
        cursorBlink: true,
        rows: 24,
        cols: 80,
        fontSize: 15,
    });
    terminal.open(document.getElementById("terminal"));

    // At 200 % zoom, or in a narrow window, the terminal takes only the
    // columns that fit, and wraps what is longer, rather than hiding it.
    function fit() {
        const probe = document.createElement("span");
        probe.style.font = "15px " + terminal.options.fontFamily;
        probe.style.visibility = "hidden";
        probe.style.position = "absolute";
        probe.textContent = "0".repeat(50);
        document.body.appendChild(probe);
        const cell = probe.getBoundingClientRect().width / 50;
        probe.remove();
        const width = document.getElementById("terminal").clientWidth;
        const columns = Math.max(20, Math.min(80, Math.floor(width / cell) - 1));
        if (columns !== terminal.cols)
            terminal.resize(columns, terminal.rows);
    }
    fit();
    window.addEventListener("resize", fit);

    const encoder = new TextEncoder();
    let run = null; // the console of the run under way
    let ended = false; // the last run has ended, and another may start

    // A terminal's line editor: what is typed is shown and kept until Enter
    // sends the line; Backspace takes back a character, Ctrl-U the line,
    // and Ctrl-D sends what there is, which at the start of a line is the
    // end of input.  Other control keys, and the sequences of arrows and
    // function keys, are not the line editor's and are ignored.
    function lineConsole() {
        let line = ""; // the line being typed
        const sent = []; // the lines sent and not yet read; an empty one is the end of input
        let reader = null; // the program's read, waiting for a line
        let pausing = null; // the program's pause, waiting for a key

        function send(text) {
            sent.push(encoder.encode(text));
            if (reader) {
                const waiting = reader;
                reader = null;
                waiting();
            }
        }
        function take(size) {
            const first = sent[0];
            if (first.length <= size) {
                sent.shift();
                return first;
            }
            sent[0] = first.subarray(size);
            return first.subarray(0, size);
        }

        return {
            read(size) {
                if (sent.length > 0)
                    return take(size);
                return new Promise(resolve => {
                    reader = () => resolve(take(size));
                });
            },
            write(bytes) {
                terminal.write(bytes);
            },
            // Keys typed before the text shows are dropped, as a console
            // drops them, so that the user reads the report first.
            pause(text) {
                line = "";
                sent.length = 0;
                terminal.write(text);
                return new Promise(resolve => {
                    pausing = resolve;
                });
            },
            keys(data) {
                if (pausing) {
                    const waiting = pausing;
                    pausing = null;
                    terminal.write("\r\n");
                    waiting();
                    return;
                }
                // What the keys show, written at once: a paste may be a
                // megabyte long.
                let shown = "";
                for (let i = 0; i < data.length; i++) {
                    const c = data[i];
                    if (c === "\r" || (c === "\n" && data[i - 1] !== "\r")) {
                        terminal.write(shown + "\r\n");
                        shown = "";
                        send(line + "\n");
                        line = "";
                    } else if (c === "\x7f" || c === "\b") {
                        if (line.length > 0) {
                            line = Array.from(line).slice(0, -1).join("");
                            shown += "\b \b";
                        }
                    } else if (c === "\x15") {
                        shown += "\b \b".repeat(Array.from(line).length);
                        line = "";
                    } else if (c === "\x04") {
                        send(line);
                        line = "";
                    } else if (c === "\x1b") {
                        i = endOfSequence(data, i);
                    } else if (c === "\t" || c >= " ") {
                        line += c;
                        shown += c;
                    }
                }
                terminal.write(shown);
            },
        };
    }

    // The index of the last character of the escape sequence at `i`: a
    // CSI sequence up to its final byte, an SS3 sequence and its letter,
    // or Alt and one key.
    function endOfSequence(data, i) {
        if (data[i + 1] === "[") {
            let j = i + 2;
            while (j < data.length && !(data[j] >= "@" && data[j] <= "~"))
                j++;
            return j;
        }
        return Math.min(i + (data[i + 1] === "O" ? 2 : 1), data.length - 1);
    }

    function say(text) {
        status.textContent = text;
    }

    function finished(text) {
        run = null;
        ended = true;
        say(text);
        end.hidden = false;
    }

    function start() {
        ended = false;
        end.hidden = true;
        terminal.reset();
        terminal.focus();
        run = lineConsole();
        const thisRun = run;
        say("The program is running.");
        const couldNot = what => {
            if (run === thisRun)
                finished("The program could not be loaded: " + what + ". " +
                    "Press Enter, or the button, to try again.");
        };
        try {
            startGradeAverage({console: thisRun, onAbort: couldNot, printErr: text => console.error(text)})
                .then(program => program.ccall("main", "number", [], [], {async: true}))
                .then(status => {
                    if (run === thisRun)
                        finished("The program has ended (exit status " + status + "). " +
                            "Press Enter, or the button, to run it again.");
                }, couldNot);
        } catch (error) {
            couldNot(error);
        }
    }

    terminal.onData(data => {
        if (run)
            run.keys(data);
        else if (ended && data.includes("\r"))
            start();
    });
    again.addEventListener("click", start);
    start();
})();
