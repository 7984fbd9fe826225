// Typing into a large file: the cost of one keystroke recorded by the file edit store, for a file
// saved with "\n" and with "\r\n" line ends, against the bare minimum: the editor's document text
// (which the editor makes on every change anyway) put into a map.
import { performance } from "node:perf_hooks";
import { FileEditStore } from "../../app/src/code/fileEditStore";

const lines = 5_000;
const keystrokes = 2_000;
const otherBuffers = 50;
const rounds = 5;

const line = "  const value = computeSomething(alpha, beta, gamma); // a typical line\n";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(run: () => void): number {
  const samples: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

/** The editor's text after a keystroke, flat as the editor's document text is. */
function keystrokeText(text: string, key: number): string {
  const next = `${text}${key}`;
  next.charCodeAt(text.length >> 1);
  return next;
}

function typing(saved: string) {
  return () => {
    const store = new FileEditStore(async () => undefined);
    for (let i = 0; i < otherBuffers; i++) store.edit(`other${i}.js`, `edited ${i}`, `saved ${i}`);
    const editorText = saved.replace(/\r\n/g, "\n");
    for (let key = 0; key < keystrokes; key++) store.edit("big.js", keystrokeText(editorText, key), saved);
  };
}

function bareMap(saved: string) {
  return () => {
    const files = new Map<string, { content: string; base: string }>();
    for (let i = 0; i < otherBuffers; i++) files.set(`other${i}.js`, { content: `edited ${i}`, base: `saved ${i}` });
    for (let key = 0; key < keystrokes; key++) files.set("big.js", { content: keystrokeText(saved, key), base: saved });
  };
}

const lf = line.repeat(lines);
const crlf = lf.replace(/\n/g, "\r\n");
const baseline = time(bareMap(lf));
console.log(`file edit store: ${keystrokes} keystrokes in a ${(lf.length / 1024).toFixed(0)} KiB file, ${otherBuffers} other buffers`);
for (const [name, saved] of [
  ["\\n lines", lf],
  ["\\r\\n lines", crlf],
] as const) {
  const ms = time(typing(saved));
  console.log(
    `  ${name.padEnd(12)} ${((ms * 1000) / keystrokes).toFixed(2)} µs per keystroke` +
      `  (bare map ${((baseline * 1000) / keystrokes).toFixed(2)} µs, ratio ${(ms / baseline).toFixed(1)}×)`,
  );
}
