// The update banner. No update is checked for yet, so there is nothing to show.

export function UpdateBanner() {
  return null;
}
