// The web build as its users meet it, against the case table
// (tests/web_cases.cpp prints it, with each case's dialogue):
//
//   node web_test.js cases CASES_JS PROGRAM_JS FOLDER
//       grade-average.js under node, each case from a pipe and from a
//       file (in FOLDER), byte for byte, exit status 0, nothing on stderr
//   node web_test.js page CASES_JS PAGE_HTML CHROMIUM PLAYWRIGHT_CORE
//       grade-average.html in headless Chromium, opened from file://: the
//       rows typed a grade a line, pasted, on one line, ended early; the
//       line editor, the pause, running it again, zoom, a program that
//       cannot load; no request beyond the file, no error on the page
//
// Every wait has a deadline, and a case that fails says what it saw.
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

// The program's texts, from the tests' model (tests/expected_texts.h, by
// way of the case table's first line).
let texts = null;
const prompt = n => texts.PROMPT_START + n + texts.PROMPT_END;
const report = figure => texts.REPORT_LINE_START + figure;
// A row of the screen, as it shows a text: without the blanks at its end.
const row = text => text.trimEnd();
const DEADLINE_MS = 15000;
// A wait for the screen ends once it has not changed for this long.
const GIVE_UP_MS = 3000;

function readCases(casesJs) {
    const run = childProcess.spawnSync(process.execPath, [casesJs], {timeout: DEADLINE_MS, maxBuffer: 1 << 30});
    if (run.status !== 0)
        throw new Error(casesJs + " ended with " + (run.status ?? run.signal) + ": " + run.stderr);
    const [first, ...cases] = run.stdout.toString().trim().split("\n").map(line => JSON.parse(line));
    texts = first.texts;
    return cases;
}

function inputOf(c) {
    return c.input + c.padding.repeat(c.padding_length) + c.after_padding;
}

// --- Under node --------------------------------------------------------------

function runUnderNode(program, input, fromFile, folder, name) {
    return new Promise(resolve => {
        let stdin = "pipe";
        let file = null;
        if (fromFile) {
            file = path.join(folder, name + ".txt");
            fs.writeFileSync(file, input, "latin1");
            stdin = fs.openSync(file, "r");
        }
        const child = childProcess.spawn(process.execPath, [program],
            {stdio: [stdin, "pipe", "pipe"], timeout: DEADLINE_MS, killSignal: "SIGKILL"});
        if (fromFile)
            fs.closeSync(stdin);
        const out = [];
        const err = [];
        child.stdout.on("data", data => out.push(data));
        child.stderr.on("data", data => err.push(data));
        if (!fromFile) {
            child.stdin.on("error", () => {});
            child.stdin.end(Buffer.from(input, "latin1"));
        }
        child.on("close", (status, signal) => {
            if (file)
                fs.rmSync(file);
            resolve({status, signal, out: Buffer.concat(out), err: Buffer.concat(err).toString()});
        });
    });
}

async function casesUnderNode(casesJs, program, folder) {
    const cases = readCases(casesJs);
    fs.mkdirSync(folder, {recursive: true});
    const failures = [];
    let next = 0;
    async function worker() {
        while (next < cases.length) {
            const c = cases[next++];
            for (const fromFile of [false, true]) {
                const how = fromFile ? "from a file" : "from a pipe";
                const run = await runUnderNode(program, inputOf(c), fromFile, folder, c.name);
                const expected = Buffer.from(c.dialogue, "latin1");
                if (run.status !== 0 || !run.out.equals(expected) || run.err !== "")
                    failures.push(c.name + " " + how + ": status " + (run.status ?? run.signal) +
                        ", wrote " + JSON.stringify(run.out.toString("latin1").slice(0, 200)) +
                        ", not " + JSON.stringify(c.dialogue) +
                        (run.err ? ", and on stderr " + JSON.stringify(run.err.slice(0, 300)) : ""));
            }
        }
    }
    await Promise.all(Array.from({length: Math.max(2, os.cpus().length)}, worker));
    for (const failure of failures)
        console.log("FAILED: " + failure);
    console.log("web_test: " + (cases.length - new Set(failures.map(f => f.split(" ")[0])).size) +
        " cases of the table passed under node, from a pipe and from a file, " +
        new Set(failures.map(f => f.split(" ")[0])).size + " failed");
    return failures.length === 0;
}

// --- In a browser --------------------------------------------------------------

// The terminal's rows as the page shows them, without the blanks at their
// ends (the cursor's cell among them), and without the empty rows below.
async function screen(page) {
    const rows = await page.evaluate(() =>
        Array.from(document.querySelectorAll(".xterm-rows > div"), row => row.textContent));
    const lines = rows.map(row => row.replace(/\u00a0/g, " ").trimEnd());
    while (lines.length > 0 && lines[lines.length - 1] === "")
        lines.pop();
    return lines;
}

async function status(page) {
    return page.textContent("#status");
}

// Waits until `holds(lines)` is true of the screen, and the screen has not
// changed for `steadyMs` (so that the program is waiting, not writing).
async function waitForScreen(page, what, holds, steadyMs = 0) {
    const start = Date.now();
    let last = null;
    let since = Date.now();
    for (;;) {
        const lines = await screen(page);
        const text = lines.join("\n");
        if (text !== last) {
            last = text;
            since = Date.now();
        }
        if (holds(lines) && Date.now() - since >= steadyMs)
            return lines;
        // A program that waits for nothing and a screen that stays wrong:
        // no sense in waiting out the deadline.
        if (Date.now() - since > GIVE_UP_MS || Date.now() - start > DEADLINE_MS)
            throw new Error("waited " + (Date.now() - start) + " ms for " + what + "; the screen shows:\n" + text +
                "\nand the page says: " + await status(page));
        await page.waitForTimeout(10);
    }
}

async function waitForStatus(page, what, pattern) {
    const start = Date.now();
    for (;;) {
        const said = await status(page);
        if (pattern.test(said))
            return said;
        if (Date.now() - start > DEADLINE_MS)
            throw new Error("waited " + DEADLINE_MS + " ms for the page to say " + what + "; it says: " + said);
        await page.waitForTimeout(10);
    }
}

// The number of the prompt the last row ends with, or 0.
function promptAtTheEnd(lines) {
    const last = (lines[lines.length - 1] || "") + " ";
    return [1, 2, 3].find(n => last.endsWith(prompt(n))) || 0;
}
const waitingAtPrompt = lines => promptAtTheEnd(lines) > 0;
const reported = lines => lines.some(line => line.includes(texts.REPORT_LINE_START));

// The screen a terminal of `columns` shows for this sequence of texts.
function wrapped(text, columns) {
    const rows = [];
    for (const line of text.split("\n")) {
        for (let at = 0; at === 0 || at < line.length; at += columns)
            rows.push(line.slice(at, at + columns));
    }
    while (rows.length > 0 && rows[rows.length - 1] === "")
        rows.pop();
    return rows.map(row => row.trimEnd());
}

// Types each grade of the case's input on a line of its own, each when the
// program is waiting for it; Ctrl-D once the grades are all typed, if the
// program still waits.  Returns the screen the program and the echo must
// then show.
async function typeOneGradeALine(page, c) {
    const grades = inputOf(c).split(/\s+/).filter(grade => grade !== "");
    let expected = "";
    let prompts = 0;
    const nextPrompt = () => prompt(++prompts);
    expected += nextPrompt();
    for (const grade of grades.concat([null])) {
        const lines = await waitForScreen(page, "a prompt or the report",
            lines => waitingAtPrompt(lines) || reported(lines), 60);
        if (reported(lines))
            break;
        // The prompts written since the last grade, without waiting.
        const shown = promptAtTheEnd(lines);
        while (prompts < shown)
            expected += nextPrompt();
        if (grade === null) {
            await page.keyboard.press("Control+D");
            break;
        }
        await page.keyboard.type(grade);
        await page.keyboard.press("Enter");
        expected += grade + "\n";
        if (prompts < 3)
            expected += nextPrompt();
    }
    while (prompts < 3)
        expected += nextPrompt();
    return expected + report(c.report) + "\n" + texts.PAUSE_TEXT;
}

async function expectScreen(page, what, expected) {
    const lines = await waitForScreen(page, what, lines => lines.join("\n") === expected.join("\n"), 0)
        .catch(error => {
            throw new Error(error.message + "\nexpected:\n" + expected.join("\n"));
        });
    return lines;
}

// Ends the pause with a key, and starts the program again with Enter.
async function endAndRunAgain(page) {
    await page.keyboard.press("x");
    await waitForStatus(page, "that the program has ended with status 0", /ended \(exit status 0\)/);
    await page.keyboard.press("Enter");
    await expectScreen(page, "a new run's first prompt", [row(prompt(1))]);
}

async function pasteText(page, text) {
    await page.evaluate(text => {
        const data = new DataTransfer();
        data.setData("text/plain", text);
        document.querySelector(".xterm-helper-textarea").dispatchEvent(
            new ClipboardEvent("paste", {clipboardData: data, bubbles: true, cancelable: true}));
    }, text);
}

async function pageTests(casesJs, pageHtml, chromiumPath, playwrightCore) {
    const {chromium} = require(playwrightCore);
    const cases = readCases(casesJs);
    const url = "file://" + path.resolve(pageHtml);
    const browser = await chromium.launch({executablePath: chromiumPath, timeout: DEADLINE_MS});
    const failures = [];
    let passed = 0;

    async function scenario(name, options, body) {
        const context = await browser.newContext(options.context || {});
        context.setDefaultTimeout(DEADLINE_MS);
        const page = await context.newPage();
        const problems = [];
        const requests = [];
        page.on("pageerror", error => problems.push("page error: " + error.message));
        page.on("console", message => {
            if (message.type() === "error" || message.type() === "warning")
                problems.push("console " + message.type() + ": " + message.text().slice(0, 300));
        });
        page.on("request", request => requests.push(request.url().slice(0, 100)));
        try {
            if (options.before)
                await page.addInitScript(options.before);
            await page.goto(url);
            await body(page);
            const others = requests.filter(request => request !== url);
            if (others.length > 0)
                throw new Error("the page asked for more than its file: " + others.join(", "));
            if (problems.length > 0 && !options.problemsExpected)
                throw new Error(problems.join("\n"));
            passed++;
            console.log("passed: " + name);
        } catch (error) {
            failures.push(name);
            console.log("FAILED: " + name + ": " + error.message);
        } finally {
            await context.close();
        }
    }

    // Rows a person can type: the table's, but for the megabyte-long ones.
    const typed = cases.filter(c => c.padding_length === 0);
    const parts = 4;
    await Promise.all(Array.from({length: parts}, (_, part) => scenario(
        "the table's rows typed a grade a line, part " + (part + 1) + " of " + parts, {}, async page => {
            // The terminal has the keys as the page opens: nothing is clicked.
            await expectScreen(page, "the first prompt", [row(prompt(1))]);
            for (let i = part; i < typed.length; i += parts) {
                const c = typed[i];
                const expected = await typeOneGradeALine(page, c);
                await expectScreen(page, c.name + "'s dialogue", wrapped(expected, 80))
                    .catch(error => {
                        throw new Error(c.name + ": " + error.message);
                    });
                await endAndRunAgain(page);
            }
        })));

    await scenario("three grades on one line, and the pause", {}, async page => {
        await expectScreen(page, "the first prompt", [row(prompt(1))]);
        await page.keyboard.type("90 85 77");
        await page.keyboard.press("Enter");
        const dialogue = [prompt(1) + "90 85 77", prompt(2) + prompt(3) + report("84.00 B"),
            row(texts.PAUSE_TEXT)];
        await expectScreen(page, "the report and the pause", dialogue);
        // The pause holds: the program has not ended a while later.
        await page.waitForTimeout(500);
        await expectScreen(page, "the pause, still", dialogue);
        const said = await status(page);
        if (!/running/.test(said))
            throw new Error("during the pause the page says: " + said);
        await page.keyboard.press("ArrowDown");
        await waitForStatus(page, "that the program has ended", /ended \(exit status 0\)/);
        await expectScreen(page, "the dialogue once ended", dialogue);
        if (await page.isHidden("#again"))
            throw new Error("no button to run it again");
        // The button runs it again, as Enter does (endAndRunAgain).
        await page.click("#again");
        await expectScreen(page, "a new run's first prompt", [row(prompt(1))]);
        await page.keyboard.type("60 60 60");
        await page.keyboard.press("Enter");
        await expectScreen(page, "the new run's report", [prompt(1) + "60 60 60",
            prompt(2) + prompt(3) + report("60.00 D"), row(texts.PAUSE_TEXT)]);
        // A paste ends the pause as a key does, and goes nowhere.
        await pasteText(page, "70\n");
        await waitForStatus(page, "that the program has ended", /ended \(exit status 0\)/);
    });

    await scenario("the line editor: Backspace, Ctrl-U, and keys it does not take", {}, async page => {
        await expectScreen(page, "the first prompt", [row(prompt(1))]);
        await page.keyboard.type("95");
        await page.keyboard.press("Backspace");
        await page.keyboard.type("0");
        for (const key of ["ArrowLeft", "ArrowUp", "Home", "F1", "Escape", "Control+A", "Tab"])
            await page.keyboard.press(key);
        await page.keyboard.press("Enter");
        await page.keyboard.type("12");
        await page.keyboard.press("Control+U");
        await page.keyboard.type("85");
        await page.keyboard.press("Enter");
        await page.keyboard.type("77");
        await page.keyboard.press("Enter");
        // Tab is a blank to the line editor, as in a terminal.
        await expectScreen(page, "the edited dialogue", [prompt(1) + "90", prompt(2) + "85",
            prompt(3) + "77", report("84.00 B"), row(texts.PAUSE_TEXT)]);
    });

    await scenario("Ctrl-D after two grades ends the input", {}, async page => {
        await expectScreen(page, "the first prompt", [row(prompt(1))]);
        for (const grade of ["90", "90"]) {
            await page.keyboard.type(grade);
            await page.keyboard.press("Enter");
        }
        await expectScreen(page, "the third prompt", [prompt(1) + "90", prompt(2) + "90", row(prompt(3))]);
        await page.keyboard.press("Control+D");
        await expectScreen(page, "the report", [prompt(1) + "90", prompt(2) + "90",
            prompt(3) + report("60.00 D"), row(texts.PAUSE_TEXT)]);
    });

    for (const c of cases.filter(c => c.padding_length > 0).slice(0, 2)) {
        await scenario("a megabyte-long line pasted: " + c.name, {}, async page => {
            await expectScreen(page, "the first prompt", [row(prompt(1))]);
            await pasteText(page, inputOf(c));
            await waitForScreen(page, "the report", reported);
            const end = await waitForScreen(page, "the pause", lines => lines[lines.length - 1] === row(texts.PAUSE_TEXT));
            const reportRow = end[end.length - 2];
            if (!reportRow.endsWith(report(c.report)))
                throw new Error("the report line is " + JSON.stringify(reportRow) + ", not " + c.report);
        });
    }

    await scenario("at 200 % zoom the page fits its window, and works", {
        context: {viewport: {width: 640, height: 360}, deviceScaleFactor: 2},
    }, async page => {
        await waitForScreen(page, "the first prompt", waitingAtPrompt);
        const overflow = await page.evaluate(() =>
            document.documentElement.scrollWidth - document.documentElement.clientWidth);
        if (overflow > 0)
            throw new Error("the page is " + overflow + " CSS pixels wider than its window");
        await page.keyboard.type("90 85 77");
        await page.keyboard.press("Enter");
        await waitForScreen(page, "the report", lines => lines.some(line => line.endsWith("84.00 B")));
    });

    await scenario("what the terminal shows is text a screen reader reads", {}, async page => {
        await expectScreen(page, "the first prompt", [row(prompt(1))]);
        await page.keyboard.type("90 85 77");
        await page.keyboard.press("Enter");
        await expectScreen(page, "the report", [prompt(1) + "90 85 77",
            prompt(2) + prompt(3) + report("84.00 B"), row(texts.PAUSE_TEXT)]);
        const start = Date.now();
        for (;;) {
            const read = await page.evaluate(() => Array.from(
                document.querySelectorAll(".xterm-accessibility-tree > *"), row => row.textContent.trim()));
            if (read.includes(prompt(2) + prompt(3) + report("84.00 B")))
                break;
            if (Date.now() - start > DEADLINE_MS)
                throw new Error("the screen reader's rows are " + JSON.stringify(read.filter(row => row)));
            await page.waitForTimeout(20);
        }
    });

    await scenario("a program that cannot load is said to be so", {
        before: () => {
            WebAssembly.instantiate = () => Promise.reject(new Error("no WebAssembly here"));
        },
        problemsExpected: true,
    }, async page => {
        const said = await waitForStatus(page, "that the program could not be loaded", /could not/);
        if (!/no WebAssembly here/.test(said))
            throw new Error("the page says: " + said);
        if (await page.isHidden("#again"))
            throw new Error("no button to try again");
    });

    await browser.close();
    console.log("web_test: " + passed + " scenarios passed in " + path.basename(chromiumPath) + ", " +
        failures.length + " failed");
    return failures.length === 0;
}

async function main() {
    const [what, ...rest] = process.argv.slice(2);
    // Nothing here may outlive the deadline of the whole test.
    setTimeout(() => {
        console.log("web_test: still running after 600 s");
        process.exit(1);
    }, 600000).unref();
    let ok;
    if (what === "cases" && rest.length === 3)
        ok = await casesUnderNode(...rest);
    else if (what === "page" && rest.length === 4)
        ok = await pageTests(...rest);
    else
        throw new Error("usage: web_test.js cases CASES_JS PROGRAM_JS FOLDER | page CASES_JS PAGE_HTML CHROMIUM PLAYWRIGHT_CORE");
    process.exit(ok ? 0 : 1);
}

main().catch(error => {
    console.log("web_test: " + (error.stack || error));
    process.exit(1);
});
