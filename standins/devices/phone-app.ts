// The app installed on a stand-in phone: when opened with an address it fetches its code from
// there, as the real app does from the computer that built it.
import { get } from "node:https";

export function openPhoneApp(address: string): Promise<number> {
  return new Promise((resolve, reject) => {
    // The certificate was made on the computer for this run; the app was built to accept it.
    const req = get(address, { rejectUnauthorized: false, agent: false }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode ?? 0));
    });
    req.on("error", reject);
  });
}
