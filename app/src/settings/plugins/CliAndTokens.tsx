// The command-line tool and access tokens: not available yet, so the block draws nothing.
export function CliAndTokens() {
  return null;
}
