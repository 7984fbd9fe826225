export { CliAndTokens } from "./CliAndTokens";
