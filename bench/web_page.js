// The figures of bench/web_page.sh; see there.
// Usage: node web_page.js LOADS PAGE_HTML PROGRAM_JS NATIVE_PROGRAM CHROMIUM PLAYWRIGHT_CORE
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const [loads, page, programJs, native, chromiumPath, playwrightCore] = process.argv.slice(2);
const FIRST_PROMPT = "Enter grade 1: ";
const DEADLINE_MS = 20000;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// From the start of the page's load (its time origin) to the first
// rendered row that shows the prompt, as a MutationObserver in the page
// sees it.
async function pageFirstPrompt(chromium) {
    const browser = await chromium.launch({executablePath: chromiumPath, timeout: DEADLINE_MS});
    try {
        const tab = await browser.newPage();
        await tab.addInitScript(prompt => {
            new MutationObserver((changes, observer) => {
                const rows = document.querySelector(".xterm-rows");
                if (rows && rows.textContent.replace(/\u00a0/g, " ").includes(prompt.trim())) {
                    window.firstPromptMs = performance.now();
                    observer.disconnect();
                }
            }).observe(document, {childList: true, subtree: true, characterData: true});
        }, FIRST_PROMPT);
        await tab.goto("file://" + path.resolve(page));
        await tab.waitForFunction(() => window.firstPromptMs !== undefined, null, {timeout: DEADLINE_MS});
        return await tab.evaluate(() => window.firstPromptMs);
    } finally {
        await browser.close();
    }
}

// From the spawn to the first prompt's bytes on the program's output.
function spawnFirstPrompt(command, args) {
    return new Promise((resolve, reject) => {
        const start = process.hrtime.bigint();
        const child = childProcess.spawn(command, args, {stdio: ["pipe", "pipe", "ignore"]});
        const timer = setTimeout(() => {
            child.kill("SIGKILL");
            reject(new Error(command + " wrote no prompt within " + DEADLINE_MS + " ms"));
        }, DEADLINE_MS);
        let out = "";
        child.stdout.on("data", data => {
            out += data;
            if (out.startsWith(FIRST_PROMPT) && timer) {
                const ms = Number(process.hrtime.bigint() - start) / 1e6;
                clearTimeout(timer);
                child.stdin.end("90 85 77\n");
                child.on("close", () => resolve(ms));
            }
        });
    });
}

async function main() {
    const {chromium} = require(path.resolve(playwrightCore));
    const bytes = fs.readFileSync(page);
    const gzipped = zlib.gzipSync(bytes, {level: 9}).length;
    const pageMs = [];
    const nodeMs = [];
    const nativeMs = [];
    for (let i = 0; i < Number(loads); i++) {
        pageMs.push(await pageFirstPrompt(chromium));
        nodeMs.push(await spawnFirstPrompt(process.execPath, [programJs]));
        nativeMs.push(await spawnFirstPrompt(native, []));
    }
    const row = (what, values) => console.log("  " + what.padEnd(52) +
        (median(values).toFixed(1) + " ms").padStart(10) +
        ("(" + Math.min(...values).toFixed(1) + " to " + Math.max(...values).toFixed(1) + ")").padStart(18));
    console.log("the page, " + page + ": " + bytes.length + " bytes, " + gzipped + " gzipped (level 9)");
    console.log("first prompt, median of " + loads + " cold runs (fastest to slowest):");
    row("the page in headless Chromium, from the load's start", pageMs);
    row("grade-average.js under node, from its spawn", nodeMs);
    row("the native program (build/release), from its spawn", nativeMs);
}

main().catch(error => {
    console.error("web_page.js: " + (error.stack || error));
    process.exit(1);
});
