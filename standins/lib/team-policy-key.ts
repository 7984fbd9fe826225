// The key pair that signs a team's spending rule. The web API stand-in signs with the private half
// and the agent stand-in checks with the public half from its settings; both default to this pair.
import { createPrivateKey, createPublicKey, sign, verify, type KeyObject } from "node:crypto";

// An Ed25519 private key in PKCS #8 is this fixed prefix followed by the 32-byte seed.
const PKCS8_PREFIX = Buffer.from("302e020100300506032b657004220420", "hex");
const SEED = Buffer.alloc(32, 0x5a);

export const teamPolicyPrivateKey: KeyObject = createPrivateKey({
  key: Buffer.concat([PKCS8_PREFIX, SEED]),
  format: "der",
  type: "pkcs8",
});

/** The public half as PEM text, as it is given to the agent in its settings. */
export const teamPolicyPublicKey: string = createPublicKey(teamPolicyPrivateKey)
  .export({ format: "pem", type: "spki" })
  .toString();

export function signTeamPolicy(signed: string, key: KeyObject = teamPolicyPrivateKey): string {
  return sign(null, Buffer.from(signed), key).toString("base64");
}

/** Whether `sig` is the signature of `signed` under the PEM public key; any malformed input is false. */
export function verifyTeamPolicy(signed: string, sig: string, publicKeyPem: string): boolean {
  try {
    return verify(null, Buffer.from(signed), createPublicKey(publicKeyPem), Buffer.from(sig, "base64"));
  } catch {
    return false;
  }
}
