// The application's own version, as the shell reports it.
import { invoke } from "./bridge";

export const appVersionKey = ["app-version"] as const;

export const appVersion = () => invoke<string>("plugin:app|version");
