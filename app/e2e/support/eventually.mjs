// Polling for what happens outside the page (a stand-in's inbox, its requests).
import assert from "node:assert/strict";

/**
 * Waits until `check` answers true, polling; fails after `limitMs`, which leaves room for a busy
 * two-core machine.
 */
export async function eventually(check, what, limitMs = 60_000) {
  const until = Date.now() + limitMs;
  while (!(await check())) {
    if (Date.now() > until) assert.fail(`never happened: ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}
