// The command-line tool and access tokens block lives with the other agent settings.
export { CliAndTokens } from "../cli";
