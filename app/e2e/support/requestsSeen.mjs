// Waiting until the test has heard of every request a page made so far.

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
