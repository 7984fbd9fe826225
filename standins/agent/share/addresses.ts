// Which addresses a share may bind: private-network IPv4 addresses only (loopback aliases here),
// never a wildcard or a public address.
import { isIPv4 } from "node:net";

/** The computer's network addresses on this machine: loopback aliases, so nothing leaves it. */
export const DEFAULT_SHARE_ADDRESSES = ["127.0.0.2", "127.0.0.3", "127.0.0.4"];

export function isShareableAddress(address: string): boolean {
  if (!isIPv4(address)) return false;
  const [a, b] = address.split(".").map(Number);
  if (address === "0.0.0.0" || address.endsWith(".255")) return false;
  return a === 10 || a === 127 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168);
}

/** The configured addresses a share may use; anything else is refused before anything listens. */
export function shareAddresses(configured: readonly string[] | undefined): string[] {
  const addresses = [...(configured ?? DEFAULT_SHARE_ADDRESSES)];
  const refused = addresses.filter((address) => !isShareableAddress(address));
  if (refused.length > 0) throw new Error(`not a private network address: ${refused.join(", ")}`);
  if (addresses.length === 0) throw new Error("no network address to share on");
  return addresses;
}
