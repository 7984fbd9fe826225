// The card after a first successful run. Nothing is due until usage events are counted.

export function FirstSuccessGate() {
  return null;
}
