/** The version of this build, as the web API and the home screen name it. */
export const appVersion = "0.21.4";
