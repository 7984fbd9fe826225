// Fails a test when a page it drives throws or leaves a promise rejection unhandled, unless the
// test said it expects that error. Every browser context the support opens is watched (Chromium
// reports both kinds as page errors); the check runs after each test of a suite file, and once more
// after the last, for an error that arrives late.
import { after, afterEach } from "node:test";

/** Errors of watched pages since the last check. */
const seen = [];
/** What the running test expects: regular expressions, or texts that the message contains. */
let expected = [];

const matches = (error, pattern) =>
  pattern instanceof RegExp ? pattern.test(error.message) : error.message.includes(pattern);

/** Watches every page of `context`, those open now and those opened later. */
export function guardPages(context) {
  const watch = (page) => page.on("pageerror", (error) => seen.push(error));
  context.pages().forEach(watch);
  context.on("page", watch);
}

/**
 * Declares page errors the running test expects (a text the message contains, or a regular
 * expression); they do not fail it. The declaration ends with the test.
 */
export function expectPageError(...patterns) {
  expected.push(...patterns);
}

function check() {
  const unexpected = seen.splice(0).filter((error) => !expected.some((pattern) => matches(error, pattern)));
  expected = [];
  if (unexpected.length > 0) {
    const lines = unexpected.map((error) => `  ${error.stack ?? error.message}`);
    throw new Error(`the page had ${unexpected.length} unexpected error(s):\n${lines.join("\n")}`);
  }
}

// Only under the test runner: the benchmarks use the same support to drive pages.
if (process.env.NODE_TEST_CONTEXT) {
  afterEach(check);
  after(check);
}
