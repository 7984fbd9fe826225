// Waits for the next animation frame, or a short while where frames do not come (a hidden page,
// or no page at all), so that work spread over frames still finishes.
const hiddenPageWaitMs = 100;

export function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, hiddenPageWaitMs);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(done);
  });
}
