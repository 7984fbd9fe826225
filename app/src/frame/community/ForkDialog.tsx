// Asks before continuing from a published app. No fork links are handled yet, so it never opens.

export function ForkDialog() {
  return null;
}
