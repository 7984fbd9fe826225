// Device-code sign-ins and the tokens they hand out, as the code host keeps them (memory only).
import { randomBytes } from "node:crypto";

export const LOGIN = "quillmoor-dev";

interface DeviceSignIn {
  deviceCode: string;
  userCode: string;
  state: "pending" | "approved" | "denied";
  token?: string;
}

export type DeviceAnswer =
  | { access_token: string; token_type: "bearer"; scope: "repo" }
  | { error: "authorization_pending" | "access_denied" | "expired_token" };

export class Accounts {
  private readonly signIns = new Map<string, DeviceSignIn>();
  private readonly tokens = new Set<string>();

  startDevice(): { deviceCode: string; userCode: string } {
    const signIn: DeviceSignIn = {
      deviceCode: randomBytes(20).toString("hex"),
      userCode: `${randomCode()}-${randomCode()}`,
      state: "pending",
    };
    this.signIns.set(signIn.deviceCode, signIn);
    return { deviceCode: signIn.deviceCode, userCode: signIn.userCode };
  }

  /** The person's answer on the device page; false when no waiting sign-in has this code. */
  answer(userCode: string, approve: boolean): boolean {
    const wanted = userCode.trim().toUpperCase();
    for (const signIn of this.signIns.values()) {
      if (signIn.userCode !== wanted || signIn.state !== "pending") continue;
      signIn.state = approve ? "approved" : "denied";
      return true;
    }
    return false;
  }

  /** What the app's poll gets; the token is handed out once and the sign-in forgotten. */
  poll(deviceCode: string): DeviceAnswer {
    const signIn = this.signIns.get(deviceCode);
    if (!signIn) return { error: "expired_token" };
    if (signIn.state === "pending") return { error: "authorization_pending" };
    this.signIns.delete(deviceCode);
    if (signIn.state === "denied") return { error: "access_denied" };
    const token = `gho_${randomBytes(18).toString("hex")}`;
    this.tokens.add(token);
    return { access_token: token, token_type: "bearer", scope: "repo" };
  }

  /** The login a token belongs to, or none for an unknown or revoked token. */
  loginOf(token: string | undefined): string | undefined {
    return token !== undefined && this.tokens.has(token) ? LOGIN : undefined;
  }

  revokeAll(): void {
    this.tokens.clear();
  }
}

function randomCode(): string {
  const letters = "BCDFGHJKLMNPQRSTVWXZ0123456789";
  return Array.from(randomBytes(4), (byte) => letters[byte % letters.length]).join("");
}
