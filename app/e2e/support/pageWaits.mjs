// Waits on the page's own work: the requests it has made, its event loop, and its drawing.
/* global MessageChannel, requestAnimationFrame -- in the page */

let marks = 0;

/**
 * Resolves once every request the page has made so far has reached the test's `request` listeners:
 * the page makes one more of its own, and Chromium reports a page's requests in the order it makes
 * them.
 */
export async function requestsSeen(page) {
  const path = `/e2e-requests-seen-${++marks}`;
  const seen = page.waitForRequest((request) => new URL(request.url()).pathname === path, {
    timeout: 60_000,
  });
  await page.evaluate((address) => void fetch(address).catch(() => {}), path);
  await seen;
}

/**
 * Resolves once the page has run a task queued behind what it was doing: whatever the events it
 * handled so far started at once (a request, a call to the shell, a state change) has begun.
 */
export function pageTaskDone(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );
}

/** Resolves after `count` animation frames of the page: a frame asked for before has been drawn. */
export function animationFrames(page, count = 2) {
  return page.evaluate(
    (frames) =>
      new Promise((resolve) => {
        const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
        next(frames);
      }),
    count,
  );
}
