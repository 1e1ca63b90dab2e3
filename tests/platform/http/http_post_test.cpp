#include "platform/http/http_post.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/http/http_client.h"

namespace korvan {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
void SetVariable(const char* name, const char* value) { _putenv_s(name, value); }
#else
using Socket = int;
void CloseSocket(Socket s) { close(s); }
void SetVariable(const char* name, const char* value) { setenv(name, value, 1); }
#endif

// A TCP peer on 127.0.0.1 with sockets of either system. Given an answer it
// takes one request, read up to `request_end`, and sends the answer;
// without one it never accepts: a connection is made, nothing answers.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(std::string answer = "", std::string request_end = "\r\n\r\n") {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    if (bind(listener_, sa, sizeof addr) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, sa, &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    if (answer.empty()) return;
    thread_ = std::thread([this, answer, request_end] {
      const Socket client = accept(listener_, nullptr, nullptr);
      char buffer[4096];
      for (int n = 0; !request_.ends_with(request_end) &&
                      (n = static_cast<int>(recv(client, buffer, sizeof buffer, 0))) > 0;) {
        request_.append(buffer, static_cast<std::size_t>(n));
      }
      send(client, answer.data(), static_cast<int>(answer.size()), 0);
      CloseSocket(client);
    });
  }
  ~LoopbackPeer() {
    shutdown(listener_, 2);  // an accept still waiting ends
    CloseSocket(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The request as received, once it has been answered.
  std::string Request() {
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  Socket listener_;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

class PostJsonTest : public ::testing::Test {
 protected:
  // Loopback directly, on Windows without the system's proxy settings.
  void SetUp() override {
    SetVariable("http_proxy", "http://127.0.0.1:9");
    SetVariable("no_proxy", "127.0.0.1");
  }
};

TEST_F(PostJsonTest, SendsTheJsonAndReadsTheAnswer) {
  const std::string answer = "{\"errcode\":0,\"errmsg\":\"ok\"}";
  const std::string json = "{\"text\":\"\xE6\x8E\x92\xE5\x90\x8D\"}";
  LoopbackPeer peer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer,
                    json);
  const HttpPostResult result = PostJson(peer.Url("/hook?key=k1"), json, 5000);
  EXPECT_TRUE(result.completed) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, answer);
  EXPECT_EQ(result.error, "");
  const std::string request = peer.Request();
  EXPECT_EQ(request.find("POST /hook?key=k1 HTTP/1.1\r\n"), 0u) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/json; charset=utf-8\r\n"),
            std::string::npos)
      << request;
  EXPECT_TRUE(request.ends_with("\r\n\r\n" + json)) << request;
}

// The server component's GET opens its request as the POST does.
TEST_F(PostJsonTest, TheGetOfTheServerComponentStillWorks) {
  LoopbackPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  const HttpResponse response =
      SystemHttpClient().Get(peer.Url("/page?q=1"), ServerHttpLimits(5000));
  EXPECT_TRUE(response.completed) << response.error;
  EXPECT_EQ(response.body, "ok");
  EXPECT_EQ(peer.Request().find("GET /page?q=1 HTTP/1.1\r\n"), 0u);
}

// A proxy of the transfer's own overrides the proxy variables: the proxy
// gets the address and the credentials (Basic, "%40" read as "@"); ""
// goes direct.
TEST_F(PostJsonTest, AGetGoesThroughItsOwnProxyWithCredentialsOrDirect) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  for (HttpComponent component : {HttpComponent::kServer, HttpComponent::kClient}) {
    SCOPED_TRACE(component == HttpComponent::kServer ? "server component" : "client component");
    LoopbackPeer proxy(ok);
    HttpLimits limits = ServerHttpLimits(5000);
    limits.Component = component;
    limits.Proxy = "http://user:p%40ss@" + proxy.Url("").substr(7);
    HttpResponse response = SystemHttpClient().Get("http://www.example.invalid/page?q=1", limits);
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(response.body, "ok");
    const std::string request = proxy.Request();
    // (WinHTTP names the port.)
    EXPECT_EQ(request.find("GET http://www.example.invalid"), 0u) << request;
    EXPECT_NE(request.find("/page?q=1 HTTP/1.1\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic dXNlcjpwQHNz\r\n"), std::string::npos)
        << request;

    // The variables name a proxy for loopback too; "" ignores them.
    SetVariable("no_proxy", "");
    LoopbackPeer target(ok);
    limits.Proxy = "";
    response = SystemHttpClient().Get(target.Url("/direct"), limits);
    EXPECT_TRUE(response.completed) << response.error;
    EXPECT_EQ(target.Request().find("GET /direct HTTP/1.1\r\n"), 0u);
    SetVariable("no_proxy", "127.0.0.1");
  }
}

TEST_F(PostJsonTest, FailsWithoutThrowingAndWithinItsLimit) {
  LoopbackPeer silent;
  const auto start = std::chrono::steady_clock::now();
  HttpPostResult result = PostJson(silent.Url("/hook"), "{}", 1000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.error, "no answer within 1000 ms");
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 3000);

  result = PostJson("ftp://127.0.0.1/", "{}", 5000);
  EXPECT_FALSE(result.completed);
  EXPECT_NE(result.error.find("not an http address"), std::string::npos) << result.error;
}

// An address whose host was forgotten is refused by name, its user and
// password masked, by every caller's way in; so is an address in any text
// the library gives.
TEST_F(PostJsonTest, NoErrorTextShowsTheUserInformationOfAnAddress) {
  JsonRequest request;
  request.Method = "GET";
  request.Url = "http://admin:pw@:8888";
  EXPECT_EQ(SendJson(request).error,
            "cannot open the HTTP request: malformed address http://***@:8888");
  EXPECT_EQ(PostJson("ftp://admin:pw@h.test/", "{}", 1000).error,
            "cannot open the HTTP request: not an http address ftp://***@h.test/");
  try {
    SystemHttpClient().Get("http://admin:pw@:8888", ServerHttpLimits(1000));
    ADD_FAILURE() << "no HttpError";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "cannot open the HTTP request: malformed address http://***@:8888");
  }
  EXPECT_EQ(WithoutUserInfo("proxy http://u:p/w@h:1 refused; see https://a@b/c?d, ftp://x@\n"
                            "http://y"),
            "proxy http://***@h:1 refused; see https://***@b/c?d, ftp://***@\nhttp://y");
}

}  // namespace
}  // namespace korvan
